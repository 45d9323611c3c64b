// The window of wavelength prefixes that find still has use for: it may pass
// over a record only when the record's wavelength, converted, is neither
// within the measured line's window nor from the nearest kept below the line
// to the nearest kept above it.
#include "tools/find/nearer_window.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "deck/line_search.h"
#include "tools/line_list/wavelength_text.h"

namespace ewdeck::tools {
namespace {

// The prefix of an F11.4 field as the pass reads it, when it has one.
std::optional<std::int64_t> prefix_of(const std::string& field) {
  const std::uint64_t word = wavelength_text::first_eight(field.data());
  if (!wavelength_text::usual(word)) return std::nullopt;
  return static_cast<std::int64_t>(wavelength_text::hundredths(word, '0'));
}

std::string f11_4(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%11.4f", value);
  return text;
}

float converted(const std::string& field) {
  float value = 0;
  const char* begin = field.data();
  while (*begin == ' ') ++begin;
  std::from_chars(begin, field.data() + field.size(), value);
  return value;
}

bool holds(const textio::PlainRecordCheck::PrefixWindow& window, std::int64_t prefix) {
  return window.low <= prefix && prefix <= window.high;
}

TEST(NearerWindow, HoldsEveryWavelengthFromTheNearestBelowToTheNearestAbove) {
  struct Case {
    double line;                  // the measured line, tolerance 0.0005
    std::optional<double> below;  // the nearest kept on each side
    std::optional<double> above;
  };
  const Case cases[] = {
      {500.0, 499.9, 500.1},
      {774.5972, 774.0001, 780.9999},
      {1999.9973, 1999.99, 2000.0},   // the prefixes of both cross a tenth
      {2000.5, 1999.99, 2000.97},     // a tenth and more from the line
      {1000.0, 999.9999, 1000.0001},  // and a power of ten
      {1000.5, 999.95, 1000.99},
      {300.05, 300.0, std::nullopt},  // nothing kept above
      {65000.1234, std::nullopt, 65000.2},
      {0.3, 0.0001, 0.5},
      {123456.7891, 123456.7, 123456.9},  // every integer column used
  };
  for (const Case& c : cases) {
    const auto line = static_cast<float>(c.line);
    const textio::PlainRecordCheck::PrefixWindow match = deck::MatchSieve(line, 0.0005F, 26.01F).prefix_window();
    const std::optional<float> below = c.below ? std::optional<float>(static_cast<float>(*c.below)) : std::nullopt;
    const std::optional<float> above = c.above ? std::optional<float>(static_cast<float>(*c.above)) : std::nullopt;
    const textio::PlainRecordCheck::PrefixWindow window = nearer_window(match, below, above);
    // Every field around the two ends and the line: held whenever its value is of use.
    for (const double around : {c.below.value_or(c.line), c.above.value_or(c.line), c.line}) {
      for (int step = -400; step <= 400; ++step) {
        const std::string field = f11_4(around + 0.0001 * step);
        const std::optional<std::int64_t> prefix = prefix_of(field);
        if (!prefix) continue;
        const float WL = converted(field);
        const bool of_use = (!below || WL >= *below) && (!above || WL <= *above);
        if (of_use) {
          EXPECT_TRUE(holds(window, *prefix)) << c.line << ": " << field;
        }
      }
    }
    // And it bounds something: a wavelength well beyond either end is passed over.
    const std::optional<std::int64_t> far_below = prefix_of(f11_4(c.below.value_or(c.line) * 0.5 - 1.0));
    const std::optional<std::int64_t> far_above = prefix_of(f11_4(c.above.value_or(c.line) * 1.5 + 1.0));
    if (far_below) {
      EXPECT_EQ(holds(window, *far_below), !c.below) << c.line;
    }
    if (far_above) {
      EXPECT_EQ(holds(window, *far_above), !c.above) << c.line;
    }
  }
}

// The measured line's window is kept whole when the nearest lie inside it.
TEST(NearerWindow, NeverNarrowerThanTheMeasuredLines) {
  const textio::PlainRecordCheck::PrefixWindow match = deck::MatchSieve(500.0F, 0.5F, 26.0F).prefix_window();
  const textio::PlainRecordCheck::PrefixWindow window = nearer_window(match, 499.9F, 500.1F);
  EXPECT_EQ(window.low, match.low);
  EXPECT_EQ(window.high, match.high);
  EXPECT_EQ(window.first, match.first);
  EXPECT_EQ(window.width, match.width);
}

// A measured line whose window bounds nothing leaves every record to the tests.
TEST(NearerWindow, OpenWhenTheLinesWindowIs) {
  const textio::PlainRecordCheck::PrefixWindow open{};
  EXPECT_EQ(nearer_window(open, 1.0F, 2.0F).width, 0);
}

// A record of the line's code set aside in the pass is of use only as the
// nearest below: every wavelength up to the bound must convert to at most the
// line and fail the match test, and the bound must come within a few tenths
// of the line's window, or too little would be set aside.
TEST(BelowLineUnits, EveryWavelengthUpToItIsBelowTheLineAndNoMatch) {
  struct Case {
    double line;
    float tolerance;
  };
  const Case cases[] = {
      {500.0, 0.0005F},       {774.5972, 0.0005F}, {1999.9973, 0.0005F}, {1000.0, 0.0005F},
      {1000.05, 0.02F},       {300.0002, 0.0F},    {0.3, 0.0005F},       {65000.1234, 0.01F},
      {123456.7891, 0.0005F}, {999999.5, 0.0005F}, {2000.0, 0.5F},       {1999.9999, 1.0F},
  };
  for (const Case& c : cases) {
    const auto line = static_cast<float>(c.line);
    const textio::PlainRecordCheck::PrefixWindow match = deck::MatchSieve(line, c.tolerance, 26.01F).prefix_window();
    const std::int64_t high = below_line_units(match, line);
    ASSERT_GE(high, 0) << c.line;
    // Units of the fourth decimal of an F11.4 field.
    for (std::int64_t step = 0; step <= 4000; ++step) {
      const std::int64_t units = high - step;
      if (units < 0) break;
      const std::string field = f11_4(static_cast<double>(units) / 1e4);
      const float WL = converted(field);
      EXPECT_LE(WL, line) << c.line << ": " << field;
      EXPECT_FALSE(deck::line_matches(WL, line, c.tolerance, 26.01F, 26.01F)) << c.line << ": " << field;
    }
    const double lowest_match = static_cast<double>(line) - static_cast<double>(c.tolerance);
    // (The window itself widens with the spacing of floats.)
    EXPECT_GE(static_cast<double>(high) / 1e4, lowest_match - 0.25 - 2e-6 * c.line) << c.line;
  }
}

TEST(BelowLineUnits, NoneWithoutAWindowOrALineToBeBelow) {
  EXPECT_LT(below_line_units(textio::PlainRecordCheck::PrefixWindow{}, 500.0F), 0);
  const textio::PlainRecordCheck::PrefixWindow match = deck::MatchSieve(500.0F, 0.0005F, 26.01F).prefix_window();
  EXPECT_LT(below_line_units(match, 0.0F), 0);
  EXPECT_LT(below_line_units(match, -3.0F), 0);
}

}  // namespace
}  // namespace ewdeck::tools
