/*
 * Holds fixed_digits to the text that std::to_chars writes in fixed notation, character for
 * character. A small table pins known results; the sweeps then compare the two conversions over
 * ties, random bit patterns, deck magnitudes, the limit of exact scaling and special values, at 0
 * to 15 digits. The last test compares the error and the end pointer when the buffer is too small.
 */
#include "textio/fixed_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace ewdeck::textio {
namespace {

// Beyond the 12 digits the product is exact for, so the hand-over is crossed too.
constexpr unsigned swept_digits = 15;

std::string general(float value, unsigned digits) {
  // The longest text is a negative value near the float maximum at 15 digits: a sign, 39 digits, a
  // point and 15 more, 56 characters in all.
  char text[128];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, static_cast<int>(digits));
  // An error becomes a text in parentheses, so a failed conversion shows up in the same string
  // comparison as a wrong digit.
  return ec == std::errc{} ? std::string(text, end) : "(" + std::make_error_code(ec).message() + ")";
}

std::string fast(float value, unsigned digits) {
  char text[128];
  const auto [end, ec] = fixed_digits(text, text + sizeof text, value, digits);
  return ec == std::errc{} ? std::string(text, end) : "(" + std::make_error_code(ec).message() + ")";
}

struct Case {
  float value;
  unsigned digits;
  const char* expected;
};

TEST(FixedDigits, TiesGoToEvenAndCarriesReachTheWholePart) {
  // 0.125 lies midway between 0.12 and 0.13 and goes to the even 2; 0.375 lies between 0.37 and
  // 0.38 and goes to the even 8. 0.1f is really 0.10000000149..., which 12 digits make visible.
  const Case cases[] = {
      {0.125f, 2, "0.12"},
      {0.375f, 2, "0.38"},
      {0.5f, 0, "0"},
      {1.5f, 0, "2"},
      {2.5f, 0, "2"},
      {9.9951171875f, 2, "10.00"},  // above the tie: carried into the whole part
      {0.0f, 3, "0.000"},
      {-0.0f, 2, "-0.00"},
      {1.0f, 0, "1"},
      {123456.0f, 4, "123456.0000"},
      {std::numeric_limits<float>::denorm_min(), 12, "0.000000000000"},
      {0.1f, 12, "0.100000001490"},
      {16777216.0f, 1, "16777216.0"},
      {-2.5f, 0, "-2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fast(c.value, c.digits), c.expected) << c.value << " at " << c.digits;
  }
}

void expect_as_general(float value, unsigned digits) {
  // ASSERT_EQ returns from this helper only, so a sweep goes on after a mismatch and reports later
  // ones too.
  ASSERT_EQ(fast(value, digits), general(value, digits))
      << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(value) << std::dec << " at " << digits;
}

// Values of few binary places are exact ties at the digits just short of them.
TEST(FixedDigits, WritesWhatTheGeneralConversionWritesForTies) {
  for (int places = 1; places <= 16; ++places) {
    for (int k = 0; k < 1024; ++k) {
      // Exact, since k needs at most 10 bits. With k = 5 and places = 3 the value is 0.625: at 2
      // digits it is a tie that goes to 0.62, at 3 digits it is written in full.
      const float value = std::ldexp(static_cast<float>(k), -places);
      for (unsigned digits = 0; digits <= swept_digits; ++digits) expect_as_general(value, digits);
    }
  }
}

TEST(FixedDigits, WritesWhatTheGeneralConversionWritesForAnyBits) {
  // The fixed seed makes a failure repeat. The default range of the distribution spans all 32
  // bits, so NaNs, infinities and subnormals can turn up as well.
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const float value = std::bit_cast<float>(bits(random));
    for (unsigned digits = 0; digits <= swept_digits; ++digits) expect_as_general(value, digits);
  }
}

// The magnitudes a deck and journal hold: wavelengths, widths, tolerances.
TEST(FixedDigits, WritesWhatTheGeneralConversionWritesForDeckMagnitudes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(0.0f, 1.0f);
  for (const float scale : {1e-6f, 1e-3f, 1.0f, 100.0f, 1e4f, 1e6f, 1e9f}) {
    for (int i = 0; i < 5000; ++i) {
      const float value = spread(random) * scale;
      for (unsigned digits = 0; digits <= swept_digits; ++digits) expect_as_general(value, digits);
    }
  }
}

// Where the scaled value leaves 53 bits, on either side, at every digit count.
TEST(FixedDigits, WritesWhatTheGeneralConversionWritesAtTheExactLimit) {
  for (unsigned digits = 0; digits <= swept_digits; ++digits) {
    // 2^53 divided by 10^digits: from here up, value times 10^digits no longer fits 53 bits. The
    // cast may round to either side, so the loops step 64 floats down and then walk 128 up, across
    // the limit.
    const float limit = static_cast<float>(9007199254740992.0 / std::pow(10.0, digits));
    float value = limit;
    for (int i = 0; i < 64; ++i) value = std::nextafter(value, 0.0f);
    for (int i = 0; i < 128; ++i, value = std::nextafter(value, std::numeric_limits<float>::infinity())) {
      expect_as_general(value, digits);
    }
  }
}

TEST(FixedDigits, SpecialValuesAsTheGeneralConversion) {
  for (const float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(), -1.0f}) {
    for (unsigned digits = 0; digits <= swept_digits; ++digits) expect_as_general(value, digits);
  }
}

// A buffer one short of the text: the general conversion's refusal, at the buffer's end.
TEST(FixedDigits, TooSmallABufferIsRefusedAsByTheGeneralConversion) {
  for (const Case& c : {Case{0.125f, 2, "0.12"}, Case{123456.0f, 4, "123456.0000"}, Case{7.0f, 0, "7"}}) {
    const std::string text = c.expected;
    char buffer[32];
    // For "7" this equals `buffer`, so the empty range is covered too.
    char* const last = buffer + text.size() - 1;
    const std::to_chars_result fast_result = fixed_digits(buffer, last, c.value, c.digits);
    // May overwrite the same buffer, as only the results are compared; the end pointers could not
    // be equal with two buffers.
    const std::to_chars_result general_result =
        std::to_chars(buffer, last, c.value, std::chars_format::fixed, static_cast<int>(c.digits));
    EXPECT_EQ(fast_result.ec, general_result.ec) << text;
    EXPECT_EQ(fast_result.ptr, general_result.ptr) << text;
    EXPECT_EQ(fast_result.ec, std::errc::value_too_large) << text;
  }
}

}  // namespace
}  // namespace ewdeck::textio
