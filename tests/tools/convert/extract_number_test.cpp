// An extract's number fields: the short road gives every verdict and every
// bit the text road gives, and both give what std::from_chars gives.
#include "tools/convert/extract_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <system_error>

namespace ewdeck::tools {
namespace {

long rounds(long quick, long thorough) { return std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? thorough : quick; }

// The value's bits, so that -0 and +0 differ and a NaN equals itself.
template <typename Real>
auto bits(Real value) {
  if constexpr (sizeof(Real) == sizeof(std::uint32_t)) {
    return std::bit_cast<std::uint32_t>(value);
  } else {
    return std::bit_cast<std::uint64_t>(value);
  }
}

struct Case {
  std::string_view text;
  NumberReading reading;
  double value;  // when read
};

TEST(ExtractNumber, Forms) {
  const std::string forty(40, '7');
  const std::string forty_one(41, '7');
  const std::string forty_with_zeros = "1" + std::string(39, '0') + ".5";  // 41 significant digits
  const std::string zeros_first = "0.000000000000000000000000000000000000000000000125";
  const Case cases[] = {
      {"1.5", NumberReading::ok, 1.5},
      {"-4.250", NumberReading::ok, -4.25},
      {"+.5", NumberReading::ok, 0.5},
      {"5.", NumberReading::ok, 5},
      {"007", NumberReading::ok, 7},
      {"1d2", NumberReading::ok, 100},
      {"1D-2", NumberReading::ok, 0.01},
      {"2E+3", NumberReading::ok, 2000},
      {"-0.000", NumberReading::ok, 0},
      {"0e999999999999", NumberReading::ok, 0},
      {"1e-999999999999", NumberReading::ok, 0},
      {zeros_first, NumberReading::ok, 1.25e-46},
      {forty, NumberReading::ok, 7.777777777777778e39},
      {"", NumberReading::not_a_number, 0},
      {".", NumberReading::not_a_number, 0},
      {"-", NumberReading::not_a_number, 0},
      {"1e", NumberReading::not_a_number, 0},
      {"1e+", NumberReading::not_a_number, 0},
      {"1.2.3", NumberReading::not_a_number, 0},
      {"1 2", NumberReading::not_a_number, 0},
      {"1,5", NumberReading::not_a_number, 0},
      {"0x1", NumberReading::not_a_number, 0},
      {"1e5x", NumberReading::not_a_number, 0},
      {"inf", NumberReading::not_a_number, 0},
      {"nan", NumberReading::not_a_number, 0},
      {"--1", NumberReading::not_a_number, 0},
      {forty_one, NumberReading::not_a_number, 0},
      {forty_with_zeros, NumberReading::not_a_number, 0},
      {"1e400", NumberReading::out_of_range, 0},
  };
  for (const Case& c : cases) {
    double wide = -1;
    EXPECT_EQ(read_extract_double(c.text, 0, wide), c.reading) << c.text;
    EXPECT_EQ(read_extract_double_by_text(c.text, 0, wide), c.reading) << c.text;
    if (c.reading == NumberReading::ok) {
      EXPECT_DOUBLE_EQ(wide, c.value) << c.text;
      EXPECT_EQ(std::signbit(wide), c.value < 0) << c.text;  // -0.000 too is +0
    }
  }
  // Beyond binary32 but not binary64.
  float narrow = 0;
  double wide = 0;
  EXPECT_EQ(read_extract_float("3.5e38", 0, narrow), NumberReading::out_of_range);
  EXPECT_EQ(read_extract_float(forty, 0, narrow), NumberReading::out_of_range);
  EXPECT_EQ(read_extract_double("3.5e38", 0, wide), NumberReading::ok);
  // The shift moves the point: Angstrom read as nm.
  ASSERT_EQ(read_extract_float("5000.123", -1, narrow), NumberReading::ok);
  EXPECT_EQ(narrow, 500.0123F);
  ASSERT_EQ(read_extract_double("5000.123", -1, wide), NumberReading::ok);
  EXPECT_EQ(wide, 500.0123);
}

// A text of the fields' form, or one a character or two away from it: signs,
// leading and trailing zeros, a point anywhere or none, any of the exponent
// letters, from 1 to 45 digits.
std::string random_text(std::mt19937& random) {
  const auto pick = [&](unsigned n) { return random() % n; };
  std::string text;
  if (pick(3) == 0) text += pick(2) == 0 ? '-' : '+';
  if (pick(4) == 0) text.append(pick(6), '0');
  static constexpr unsigned lengths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 15,
                                         16, 17, 18, 19, 20, 21, 25, 39, 40, 41, 45};
  const unsigned length = lengths[pick(std::size(lengths))];
  std::string digits;
  for (unsigned k = 0; k < length; ++k) digits += static_cast<char>('0' + pick(10));
  if (pick(5) == 0) digits.append(pick(25), '0');
  if (pick(6) != 0) digits.insert(pick(static_cast<unsigned>(digits.size()) + 1), 1, '.');
  text += digits;
  if (pick(3) == 0) {
    text += "eEdD"[pick(4)];
    if (pick(2) == 0) text += pick(2) == 0 ? '-' : '+';
    static constexpr int exponents[] = {0,  1,  5,  9,  10, 12,  21,  22,  23,  25,
                                        30, 37, 38, 39, 45, 300, 308, 309, 330, 400};
    text += std::to_string(exponents[pick(std::size(exponents))]);
  }
  if (pick(20) == 0) {
    // One character spoilt.
    static constexpr std::string_view spoilers = ".-+eEdD x,0";
    text[pick(static_cast<unsigned>(text.size()))] = spoilers[pick(static_cast<unsigned>(spoilers.size()))];
  }
  return text;
}

// What std::from_chars reads in the same text, the exponent letter as 'e' and
// no '+' in front; the reader's own verdict decides whether it is a number.
template <typename Real>
void expect_as_from_chars(std::string text, Real value) {
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  for (char& c : text) {
    if (c == 'E' || c == 'd' || c == 'D') c = 'e';
  }
  Real expected{};
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), expected);
  ASSERT_EQ(parsed.ptr, text.data() + text.size()) << text;
  if (parsed.ec == std::errc::result_out_of_range) {
    // A magnitude below the type's range: zero or a subnormal, never an error.
    EXPECT_LT(std::fabs(value), std::numeric_limits<Real>::min()) << text;
    return;
  }
  ASSERT_EQ(parsed.ec, std::errc{}) << text;
  if (expected == Real{0}) expected = Real{0};
  EXPECT_EQ(bits(value), bits(expected)) << text;
}

TEST(ExtractNumber, RandomTextsAsTheTextRoadAndFromChars) {
  std::mt19937 random(4);
  const long count = rounds(300'000, 30'000'000);
  long read = 0;
  long not_numbers = 0;
  for (long i = 0; i < count; ++i) {
    const std::string text = random_text(random);
    const std::int64_t shift = random() % 4 == 0 ? -1 : 0;
    float narrow = 0;
    float narrow_by_text = 0;
    const NumberReading a = read_extract_float(text, shift, narrow);
    ASSERT_EQ(a, read_extract_float_by_text(text, shift, narrow_by_text)) << text;
    double wide = 0;
    double wide_by_text = 0;
    const NumberReading b = read_extract_double(text, shift, wide);
    ASSERT_EQ(b, read_extract_double_by_text(text, shift, wide_by_text)) << text;
    if (a == NumberReading::ok) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow), std::bit_cast<std::uint32_t>(narrow_by_text)) << text;
      if (shift == 0) expect_as_from_chars(text, narrow);
    }
    if (b == NumberReading::ok) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(wide), std::bit_cast<std::uint64_t>(wide_by_text)) << text;
      if (shift == 0) expect_as_from_chars(text, wide);
      ++read;
    }
    if (b == NumberReading::not_a_number) ++not_numbers;
  }
  // Both verdicts met often, or the texts miss what they are for.
  EXPECT_GT(read, count / 2);
  EXPECT_GT(not_numbers, count / 50);
}

// The fields an extract writes, a fixed number of places, on both roads.
TEST(ExtractNumber, ExtractFieldsAsTheTextRoad) {
  std::mt19937 random(11);
  for (long i = 0; i < rounds(300'000, 30'000'000); ++i) {
    const auto places = static_cast<unsigned>(random() % 7);
    std::string field = std::to_string(static_cast<long long>(random() % 100'000) - 10'000);
    if (places > 0) field += '.';
    for (unsigned k = 0; k < places; ++k) field += static_cast<char>('0' + random() % 10);
    for (const std::int64_t shift : {0, -1}) {
      float narrow = 0;
      float narrow_by_text = 0;
      ASSERT_EQ(read_extract_float(field, shift, narrow), read_extract_float_by_text(field, shift, narrow_by_text));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow), std::bit_cast<std::uint32_t>(narrow_by_text)) << field;
      double wide = 0;
      double wide_by_text = 0;
      ASSERT_EQ(read_extract_double(field, shift, wide), read_extract_double_by_text(field, shift, wide_by_text));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(wide), std::bit_cast<std::uint64_t>(wide_by_text)) << field;
    }
  }
}

}  // namespace
}  // namespace ewdeck::tools
