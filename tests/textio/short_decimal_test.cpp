// The short decimal road may only answer with the value std::from_chars gives
// for the same digits and exponent; where it is not sure it must say so.
#include "textio/short_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include "textio/real_conversion.h"

namespace ewdeck::textio {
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

// What std::from_chars makes of the same number written out, "-123e-4".
template <typename Real>
Real from_text(bool negative, std::uint64_t digits, std::int64_t exponent10) {
  const std::string text = (negative ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent10);
  Real value{};
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(parsed.ec, std::errc{}) << text;
  EXPECT_EQ(parsed.ptr, text.data() + text.size()) << text;
  return value;
}

// Checks one number on both roads; returns whether the short road answered.
template <typename Real>
bool holds(bool negative, std::uint64_t digits, std::int64_t exponent10) {
  Real fast{};
  bool answered = false;
  if constexpr (sizeof(Real) == sizeof(float)) {
    answered = short_decimal_to_binary32(negative, digits, exponent10, fast);
  } else {
    answered = short_decimal_to_binary64(negative, digits, exponent10, fast);
  }
  if (!answered) return false;
  const Real expected = from_text<Real>(negative, digits, exponent10);
  EXPECT_EQ(bits(fast), bits(expected)) << (negative ? "-" : "") << digits << "e" << exponent10;
  return true;
}

struct EdgeCase {
  std::uint64_t digits;
  std::int64_t exponent10;
  bool binary64_answers;
  bool binary32_answers;
};

TEST(ShortDecimal, AnswersInsideItsBoundsAndOnlyThere) {
  constexpr std::uint64_t two53 = std::uint64_t{1} << 53;
  const EdgeCase cases[] = {
      {1, 0, true, true},           {0, 0, true, true},           {0, 23, false, false},
      {two53, 0, true, true},       {two53 + 1, 0, false, false}, {two53 - 1, -22, true, true},
      {two53, 22, true, true},  // 9.007e37, below the largest binary32
      {1, 23, false, false},        {1, -23, false, false},       {5, -22, true, true},
      {16'777'217, 0, true, false},                               // 2^24 + 1: halfway between two binary32
      {16'777'219, 0, true, false}, {16'777'218, 0, true, true},  // a binary32 itself
      {33'554'434, 0, true, false},                               // 2^25 + 2: halfway, binary32 being 4 apart there
      {33'554'436, 0, true, true},                                // 2^25 + 4: a binary32
      {33'554'433, 0, true, true},                                // 2^25 + 1: a quarter of the way, not halfway
      {50'002'345, -5, true, true},
  };
  for (const EdgeCase& c : cases) {
    for (const bool negative : {false, true}) {
      EXPECT_EQ(holds<double>(negative, c.digits, c.exponent10), c.binary64_answers) << c.digits << "e" << c.exponent10;
      EXPECT_EQ(holds<float>(negative, c.digits, c.exponent10), c.binary32_answers) << c.digits << "e" << c.exponent10;
    }
  }
}

TEST(ShortDecimal, ZeroKeepsItsSign) {
  for (const std::int64_t exponent10 : {-22, -3, 0, 22}) {
    double wide = 1;
    ASSERT_TRUE(short_decimal_to_binary64(true, 0, exponent10, wide));
    EXPECT_TRUE(wide == 0.0 && std::signbit(wide));
    float narrow = 1;
    ASSERT_TRUE(short_decimal_to_binary32(true, 0, exponent10, narrow));
    EXPECT_TRUE(narrow == 0.0F && std::signbit(narrow));
    ASSERT_TRUE(short_decimal_to_binary32(false, 0, exponent10, narrow));
    EXPECT_TRUE(narrow == 0.0F && !std::signbit(narrow));
  }
}

// Random digits of every length up to 2^53 and every exponent it takes; the
// fields an extract writes (up to 10 digits, 0 to 6 places) must all be
// answered in binary64, and all but the rare halfway ones in binary32.
TEST(ShortDecimal, RandomNumbersAsFromChars) {
  std::mt19937_64 random(2026);
  const long count = rounds(300'000, 30'000'000);
  long answered64 = 0;
  long answered32 = 0;
  for (long i = 0; i < count; ++i) {
    const int length = static_cast<int>(random() % 17) + 1;
    std::uint64_t digits = 0;
    for (int k = 0; k < length; ++k) digits = digits * 10 + random() % 10;
    const bool negative = random() % 2 == 0;
    const std::int64_t exponent10 = static_cast<std::int64_t>(random() % 51) - 25;
    const bool wide = holds<double>(negative, digits, exponent10);
    const bool narrow = holds<float>(negative, digits, exponent10);
    EXPECT_EQ(wide, digits <= (std::uint64_t{1} << 53) && exponent10 >= -22 && exponent10 <= 22);
    if (narrow) {
      EXPECT_TRUE(wide);
    }
    answered64 += wide ? 1 : 0;
    answered32 += narrow ? 1 : 0;
  }
  EXPECT_GT(answered64, count / 2);
  EXPECT_GT(answered32, count / 2);

  long short_fields = 0;
  long answered_short32 = 0;
  for (long i = 0; i < count; ++i) {
    const std::uint64_t digits = random() % 10'000'000'000;
    const std::int64_t exponent10 = -static_cast<std::int64_t>(random() % 7);
    EXPECT_TRUE(holds<double>(false, digits, exponent10)) << digits << "e" << exponent10;
    ++short_fields;
    answered_short32 += holds<float>(true, digits, exponent10) ? 1 : 0;
  }
  EXPECT_GT(answered_short32, short_fields * 99 / 100);
}

// Numbers written next to the halfway points between binary32 values, where
// a binary64 rounded again to binary32 would go wrong if it were not refused.
TEST(ShortDecimal, NearTheHalfwayPointsOfBinary32) {
  std::mt19937 random(17);
  const long count = rounds(100'000, 10'000'000);
  long refused = 0;
  for (long i = 0; i < count; ++i) {
    // A binary32 between 1e-6 and 1e9 and the point halfway to the next.
    const float low =
        std::ldexp(1.0F + static_cast<float>(random() % (1U << 23)) * 0x1p-23F, static_cast<int>(random() % 50) - 20);
    const double halfway = (static_cast<double>(low) + static_cast<double>(std::nextafter(low, 2 * low))) / 2;
    // The halfway point to 15 and 16 significant digits, and one unit either side.
    for (const int places : {14, 15}) {
      const int magnitude = static_cast<int>(std::floor(std::log10(halfway)));
      const std::int64_t exponent10 = magnitude - places;
      if (exponent10 < -22 || exponent10 > 22) continue;
      const auto scaled = static_cast<std::uint64_t>(std::llround(halfway / std::pow(10.0, exponent10)));
      for (const std::uint64_t digits : {scaled - 1, scaled, scaled + 1}) {
        if (!holds<float>(false, digits, exponent10)) ++refused;
      }
    }
  }
  // Some of these must meet the refusal, or the test does not reach it.
  EXPECT_GT(refused, 0);
}

// Where the short road answers, the general conversion agrees too: the two
// roads the extract reader takes for one field give one value.
TEST(ShortDecimal, AgreesWithTheGeneralConversion) {
  std::mt19937_64 random(99);
  for (long i = 0; i < rounds(100'000, 10'000'000); ++i) {
    const std::uint64_t digits = random() % (std::uint64_t{1} << 53);
    const std::int64_t exponent10 = static_cast<std::int64_t>(random() % 45) - 22;
    const std::string text = std::to_string(digits);
    float narrow = 0;
    float general32 = 0;
    if (short_decimal_to_binary32(false, digits, exponent10, narrow)) {
      ASSERT_EQ(decimal_to_binary32(false, text, exponent10, general32), RealStatus::ok);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow), std::bit_cast<std::uint32_t>(general32)) << text;
    }
    double wide = 0;
    double general64 = 0;
    ASSERT_TRUE(short_decimal_to_binary64(false, digits, exponent10, wide));
    ASSERT_EQ(decimal_to_binary64(false, text, exponent10, general64), RealStatus::ok);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(wide), std::bit_cast<std::uint64_t>(general64)) << text;
  }
}

}  // namespace
}  // namespace ewdeck::textio
