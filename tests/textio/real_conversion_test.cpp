/*
 * Pins down the conversion of a decimal, given as a sign, a digit string and a power of ten, to
 * the nearest float or double. Fixed cases cover rounding edges, signed zero and both ends of the
 * range, where underflow counts as ok and overflow has its own status. Two random tests then
 * compare the float conversion with strtof and with the shortest text from to_chars. Where a
 * zero's sign or the exact pattern matters, results are compared as bits, since == takes 0.0 and
 * -0.0 as equal.
 */
#include "textio/real_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace ewdeck::textio {
namespace {

// The value is `digits` read as a whole number times 10^exponent10, so "1234567" with -2 is
// 12345.67. `expected` is for the positive sign; the loop negates it for the other.
struct ExactCase {
  std::string_view digits;
  std::int64_t exponent10;
  float expected;
};

TEST(DecimalToBinary32, NearestValue) {
  // Leading zeros add nothing ("000001" with 38 is 1E38), and a value too small for any float
  // gives zero with status ok.
  const ExactCase cases[] = {
      {"1234567", -2, 12345.669921875F},  // 12345.67 lies between two floats; this one is nearer
      {"15", -1, 1.5F},
      {"4000000", -4, 400.0F},
      {"000001", 38, 1.0E38F},
      {"1000", -3, 1.0F},
      {"1", -1, 0.1F},
      {"34028235", 31, FLT_MAX},
      // Just below the midpoint between FLT_MAX and 2^128: still FLT_MAX.
      {"34028235677973366", 22, FLT_MAX},
      // Smallest subnormal, and just above half of it.
      {"1401298464324817", -60, 0x1p-149F},
      {"70064923216240854", -62, 0x1p-149F},
      {"70064923216240853", -62, 0.0F},
      {"1", -60, 0.0F},
      {"1", -999999, 0.0F},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a call that returned ok without storing a result would be noticed.
    float value = 99.0F;
    EXPECT_EQ(decimal_to_binary32(false, c.digits, c.exponent10, value), RealStatus::ok)
        << c.digits << "e" << c.exponent10;
    EXPECT_EQ(value, c.expected) << c.digits << "e" << c.exponent10;
    float negative = 99.0F;
    EXPECT_EQ(decimal_to_binary32(true, c.digits, c.exponent10, negative), RealStatus::ok);
    EXPECT_EQ(negative, -c.expected) << "-" << c.digits << "e" << c.exponent10;
  }
}

TEST(DecimalToBinary32, ZeroKeepsItsSign) {
  float value = 99.0F;
  ASSERT_EQ(decimal_to_binary32(false, "", 0, value), RealStatus::ok);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0U);
  // Zero digits stay zero under any exponent, so 999999 must not count as overflow here.
  // 0x80000000 is the sign bit alone, -0.0.
  ASSERT_EQ(decimal_to_binary32(true, "0000", 999999, value), RealStatus::ok);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x80000000U);
}

TEST(DecimalToBinary32, OverflowAboveTheLastRoundingStep) {
  const std::pair<std::string_view, std::int64_t> cases[] = {
      {"34028236", 31},           // rounds past FLT_MAX
      {"34028235677973367", 22},  // just above the midpoint towards 2^128
      {"35", 37},
      {"1", 39},
      {"1", 1'000'000},
  };
  for (const auto& [digits, exponent10] : cases) {
    float value = 99.0F;
    EXPECT_EQ(decimal_to_binary32(false, digits, exponent10, value), RealStatus::overflow)
        << digits << "e" << exponent10;
    EXPECT_EQ(decimal_to_binary32(true, digits, exponent10, value), RealStatus::overflow);
    // Overflow leaves the output untouched, for either sign.
    EXPECT_EQ(value, 99.0F);
  }
}

TEST(DecimalToBinary32, DigitsBeyondTheKeptOnesStillBreakATie) {
  // 1 + 2^-24 is exactly halfway between 1 and the next float; alone it rounds
  // to even (1), anything more above it rounds up.
  const std::string midpoint = "1000000059604644775390625";
  float value = 0.0F;
  ASSERT_EQ(decimal_to_binary32(false, midpoint, -24, value), RealStatus::ok);
  EXPECT_EQ(value, 1.0F);

  const std::string zeros(2000, '0');
  const std::string above = midpoint + zeros + "1";
  // Each appended digit multiplies the number by ten, so the exponent drops by 2001 to keep the
  // value just above the midpoint. Only the last of the 2026 digits tells it from a tie.
  const auto shift = static_cast<std::int64_t>(zeros.size() + 1);
  ASSERT_EQ(decimal_to_binary32(false, above, -24 - shift, value), RealStatus::ok);
  EXPECT_EQ(value, std::nextafter(1.0F, 2.0F));

  // With the same tail but no final 1 it is an exact tie again: length alone must not round up.
  ASSERT_EQ(decimal_to_binary32(false, midpoint + zeros, -24 - static_cast<std::int64_t>(zeros.size()), value),
            RealStatus::ok);
  EXPECT_EQ(value, 1.0F);
}

// The C library's strtof is correctly rounded; random decimal inputs of every
// length and magnitude must agree with it, overflow included.
TEST(DecimalToBinary32, AgreesWithStrtofOnRandomDecimals) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(1, 40);
  // With up to 40 digits, these exponents reach from far below the smallest subnormal to far above
  // FLT_MAX.
  std::uniform_int_distribution<int> exponent(-90, 60);
  std::string digits;
  for (int n = 0; n < 200'000; ++n) {
    digits.clear();
    const int size = length(random);
    for (int i = 0; i < size; ++i) digits.push_back(static_cast<char>('0' + digit(random)));
    const std::int64_t exponent10 = exponent(random);
    const std::string text = digits + "e" + std::to_string(exponent10);

    errno = 0;
    const float expected = std::strtof(text.c_str(), nullptr);
    // The infinite result marks overflow; errno would not do, as strtof may set ERANGE for
    // underflow too, which the conversion reports as ok.
    const bool overflow = std::isinf(expected);
    float value = 99.0F;
    const RealStatus status = decimal_to_binary32(false, digits, exponent10, value);
    if (overflow) {
      ASSERT_EQ(status, RealStatus::overflow) << text;
    } else {
      ASSERT_EQ(status, RealStatus::ok) << text;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << text;
    }
  }
}

// Every float written with its shortest digits comes back as itself.
TEST(DecimalToBinary32, ShortestDigitsOfRandomFloatsRoundTrip) {
  std::mt19937 random(7);
  for (int n = 0; n < 200'000; ++n) {
    // The mask clears the sign bit; patterns for infinity and NaN are skipped below.
    const float original = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7FFFFFFFU);
    if (!std::isfinite(original)) continue;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, original, std::chars_format::scientific);
    ASSERT_EQ(written.ec, std::errc());
    // d.ddde±x → digits "dddd" and exponent x - (number of digits after the point).
    const std::string_view all(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t e = all.find('e');
    std::string digits(all.substr(0, e));
    std::int64_t exponent10 = 0;
    std::string_view exponent_text = all.substr(e + 1);
    // from_chars accepts a minus sign but no plus.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent10);
    if (const std::size_t point = digits.find('.'); point != std::string::npos) {
      // For "1.2345e+04" the exponent becomes 4 - 4 = 0 and the digits "12345". The count must
      // come before the erase, since it allows for the point.
      exponent10 -= static_cast<std::int64_t>(digits.size() - point - 1);
      digits.erase(point, 1);
    }
    float value = 0.0F;
    ASSERT_EQ(decimal_to_binary32(false, digits, exponent10, value), RealStatus::ok) << all;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(original)) << all;
  }
}

TEST(DecimalToBinary64, NearestValueAndOverflow) {
  double value = 0.0;
  ASSERT_EQ(decimal_to_binary64(false, "1234567", -2, value), RealStatus::ok);
  EXPECT_EQ(value, 12345.67);
  // 3.5E38 overflows a float but fits a double.
  ASSERT_EQ(decimal_to_binary64(true, "35", 37, value), RealStatus::ok);
  EXPECT_EQ(value, -3.5E38);
  // 1.8E308 lies just above the largest double, about 1.797E308.
  EXPECT_EQ(decimal_to_binary64(false, "18", 307, value), RealStatus::overflow);
  ASSERT_EQ(decimal_to_binary64(false, "1", -400, value), RealStatus::ok);
  EXPECT_EQ(value, 0.0);
}

}  // namespace
}  // namespace ewdeck::textio
