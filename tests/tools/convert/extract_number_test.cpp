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

namespace ewdeck::tools {
namespace {

// A field read where it stands, blanks around it, gives what the reading of
// the field without them gives, bit for bit, whenever it decides; and it
// decides the usual fields.
template <typename Real>
void expect_plain_as_read(const std::string& field, std::int64_t shift, long& decided) {
  Real plain = 0;
  if (!read_plain_field(field, shift, plain)) return;
  ++decided;
  // The field as the reader hands it to the reading: without blanks or tabs around it (it holds no quote).
  ASSERT_EQ(field.find('\''), std::string::npos);
  const std::size_t first = field.find_first_not_of(" \t");
  const std::string text =
      first == std::string::npos ? "" : field.substr(first, field.find_last_not_of(" \t") + 1 - first);
  Real read = 0;
  if constexpr (sizeof(Real) == sizeof(float)) {
    ASSERT_EQ(read_extract_float(text, shift, read), NumberReading::ok) << '"' << field << '"';
  } else {
    ASSERT_EQ(read_extract_double(text, shift, read), NumberReading::ok) << '"' << field << '"';
  }
  ASSERT_EQ(bits(plain), bits(read)) << '"' << field << '"';
}

TEST(ExtractNumber, PlainFieldsAsTheReadingOfTheirText) {
  std::mt19937 random(12);
  const long count = rounds(300'000, 30'000'000);
  long decided = 0;
  long usual = 0;
  long usual_decided = 0;
  for (long i = 0; i < count; ++i) {
    std::string text;
    if (i % 2 == 0) {
      text = random_text(random);
    } else {
      // An extract's own: a few places, often negative.
      text = std::to_string(static_cast<long long>(random() % 2'000'000) - 1'000'000);
      const auto places = static_cast<unsigned>(random() % 6);
      if (places > 0) text.insert(text.size() - std::min<std::size_t>(places, text.size() - 1), 1, '.');
    }
    const std::string field = std::string(random() % 3, ' ') + text + std::string(random() % 2, ' ');
    const std::int64_t shift = random() % 4 == 0 ? -1 : 0;
    const long before = decided;
    expect_plain_as_read<float>(field, shift, decided);
    expect_plain_as_read<double>(field, shift, decided);
    if (i % 2 == 1) {
      ++usual;
      usual_decided += decided - before == 2 ? 1 : 0;
    }
  }
  EXPECT_GT(decided, count / 2);
  EXPECT_GT(usual_decided, usual * 99 / 100);  // the usual fields take this road
  // Any other form is left to the reading: quotes, tabs, exponents, a plus.
  for (const std::string_view other :
       {"'1.5'", "\t1.5", "1.5\t", "1e2", "+1.5", "", "  ", "-", ".", "-.", "1.5.", "12345678901234567", "1 5"}) {
    float value = 0;
    EXPECT_FALSE(read_plain_field(other, 0, value)) << '"' << other << '"';
  }
}

}  // namespace
}  // namespace ewdeck::tools
