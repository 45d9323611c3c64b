// The wavelength prefilter never passes over a record that a row's exact
// match test would take, and does pass over most of those far from every row.
#include "tools/table/wavelength_prefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "textio/input_editing.h"
#include "tools/line_list/wavelength_text.h"
#include "tools/table/measured_line.h"
#include "tools/table/wavelength_prefilter_key.h"

namespace ewdeck::tools {
namespace {

MeasuredLine row(float WLOBS, float WLTOL) {
  MeasuredLine line;
  line.WLOBS = WLOBS;
  line.WLTOL = WLTOL;
  line.CODE1 = 26.0F;
  return line;
}

// A wavelength field of 11 columns, most written as F11.4 writes it, some
// otherwise (fewer decimals, a sign, blanks among the digits, no point).
// Narrow: within 400-500, as a night's table and a list in nm hold them.
std::string field(std::mt19937& random, bool narrow) {
  const double value = narrow ? 400.0 + static_cast<double>(random() % 1000000) / 1e4
                              : std::ldexp(static_cast<double>(random() % 1000000), -static_cast<int>(random() % 12)) +
                                    static_cast<double>(random() % 100000) / 1e4;
  char text[64];
  switch (random() % 6) {
    case 0:
      std::snprintf(text, sizeof text, "%11.2f", value);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%+11.4f", value);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%11.0f", value);
      break;
    case 3:  // below zero: a table with such rows cannot let a sign through
      std::snprintf(text, sizeof text, "%11.4f", -value);
      break;
    default:
      std::snprintf(text, sizeof text, "%11.4f", value);
  }
  std::string f(text);
  f.resize(11, ' ');
  if (random() % 10 == 0) f[random() % 6] = ' ';
  if (random() % 10 == 0) f[8 + random() % 3] = ' ';
  return f;
}

TEST(WavelengthPrefilter, NeverPassesOverARecordARowMatches) {
  std::mt19937 random(9);
  int passed_over = 0;
  for (int table = 0; table < 400; ++table) {
    // Wide tables are searched window by window, narrow ones from one bit per tenth.
    const bool narrow = table % 2 == 1;
    std::vector<MeasuredLine> rows;
    std::vector<std::string> fields;
    for (int i = 0; i < 1 + static_cast<int>(random() % 20); ++i) {
      // Around the values the records hold, with tolerances from none to wide.
      const std::string near = field(random, narrow);
      float W = 0.0F;
      if (!textio::decode_real(near, 4, W)) W = 500.0F;
      const float tolerances[] = {0.0F, 1e-4F, 0.05F, 0.1F, 3.0F, -1.0F};
      rows.push_back(
          row(W + static_cast<float>(random() % 3) * 0.05F - 0.05F, tolerances[random() % std::size(tolerances)]));
    }
    const WavelengthPrefilter prefilter(rows);
    // As a list in wavelength order gives them, records in a row often
    // begin alike: the answer remembered for the last eight characters
    // must be the answer.
    WavelengthPrefilter::Recent recent;
    std::string previous = field(random, narrow);
    for (int r = 0; r < 2000; ++r) {
      std::string wavelength = field(random, narrow);
      if (random() % 2 == 0) wavelength.replace(0, 8, previous, 0, 8);
      previous = wavelength;
      const std::string record = wavelength + std::string(160, ' ');
      ASSERT_EQ(prefilter.cannot_match(record, recent), prefilter.cannot_match(record)) << '\'' << wavelength << '\'';
      float WL = 0.0F;
      if (!textio::decode_real(record.substr(0, 11), 4, WL)) continue;
      if (!prefilter.cannot_match(record)) continue;
      ++passed_over;
      for (const MeasuredLine& line : rows) {
        ASSERT_FALSE(deck::line_matches(WL, line.WLOBS, line.WLTOL, line.CODE1, line.CODE1))
            << '\'' << record.substr(0, 11) << "' passed over, but row " << line.WLOBS << " +- " << line.WLTOL
            << " matches it";
      }
    }
  }
  EXPECT_GT(passed_over, 200000);
}

// The prefilter's own reading of the characters against the field's usual
// form and its hundredths, for every arrangement of the characters a plain
// field holds (digits 0, 1, 5 and 9 standing for all ten).
TEST(WavelengthPrefilter, PlainTenthsAgreeWithTheUsualField) {
  constexpr char plain_chars[] = {' ', '+', '-', '.', '0', '1', '5', '9'};
  int usual = 0;
  for (std::uint32_t n = 0; n < (1U << 24); ++n) {
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i)
      x |= std::uint64_t{static_cast<unsigned char>(plain_chars[(n >> (3 * i)) & 7])} << (8 * i);
    const std::uint64_t expected = wavelength_text::usual(x) ? wavelength_text::hundredths(x, '0') / 10 : no_tenths;
    if (expected != no_tenths) ++usual;
    ASSERT_EQ(plain_tenths(x), expected) << std::hex << x;
  }
  EXPECT_GT(usual, 10000);  // the usual form was met, not only refused
}

// The key's reading against the field's usual form and its hundredths, for
// every arrangement of the characters a plain field holds (digits 0, 1, 5
// and 9 standing for all ten), and against each digit in each place.
TEST(WavelengthPrefilter, TheKeyIsTheUsualFieldsTenthsModuloTenThousand) {
  constexpr char plain_chars[] = {' ', '+', '-', '.', '0', '1', '5', '9'};
  int usual = 0;
  for (std::uint32_t n = 0; n < (1U << 24); ++n) {
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i)
      x |= std::uint64_t{static_cast<unsigned char>(plain_chars[(n >> (3 * i)) & 7])} << (8 * i);
    ASSERT_EQ(prefilter_key::usual(x), wavelength_text::usual(x)) << std::hex << x;
    const auto digit = [&](int i) { return (x >> (8 * i) & 0xFF) >= '0' && (x >> (8 * i) & 0xFF) <= '9'; };
    ASSERT_EQ(prefilter_key::digits_about_point(x),
              digit(3) && digit(4) && digit(5) && (x >> 48 & 0xFF) == '.' && digit(7))
        << std::hex << x;
    if (!wavelength_text::usual(x)) continue;
    ++usual;
    const std::uint64_t tenths = wavelength_text::hundredths(x, '0') / 10;
    ASSERT_EQ(prefilter_key::key(x), prefilter_key::key_of_tenths(tenths % prefilter_key::tenths_a_cycle))
        << std::hex << x;
  }
  EXPECT_GT(usual, 10000);
  // Every digit in every place, so that no two tenths of a cycle share a key.
  std::vector<char> seen(prefilter_key::keys, 0);
  for (std::uint64_t tenths = 0; tenths < 2 * prefilter_key::tenths_a_cycle; ++tenths) {
    char text[16];
    std::snprintf(text, sizeof text, "%8.1f", static_cast<double>(tenths) / 10.0);
    const std::uint64_t x = wavelength_text::first_eight(text);
    ASSERT_TRUE(prefilter_key::usual(x)) << text;
    const unsigned key = prefilter_key::key(x);
    ASSERT_EQ(key, prefilter_key::key_of_tenths(tenths % prefilter_key::tenths_a_cycle)) << text;
    if (tenths < prefilter_key::tenths_a_cycle) {
      ASSERT_EQ(seen[key], 0) << text;
      seen[key] = 1;
    }
  }
}

// With digits in the three places before the point, the point and a tenth,
// the key is the tenths modulo 10,000 of the value the record layer reads,
// whatever plain characters stand before them: blanks among digits, a sign.
TEST(WavelengthPrefilter, TheKeyIsTheTenthsWhateverStandsBeforeTheHundreds) {
  constexpr char before[] = {' ', '+', '-', '0', '1', '5', '9'};
  int signed_values = 0;
  for (const char a : before) {
    for (const char b : before) {
      for (const char c : before) {
        const std::string lead = {a, b, c};
        // A plain field holds at most one sign, before every digit.
        const std::size_t sign = lead.find_first_of("+-");
        if (sign != std::string::npos &&
            (lead.find_first_of("+-", sign + 1) != std::string::npos || lead.find_first_of("0159") < sign))
          continue;
        for (int digits = 0; digits < 10000; ++digits) {
          char text[16];
          std::snprintf(text, sizeof text, "%s%03d.%d000", lead.c_str(), digits / 10, digits % 10);
          const std::uint64_t x = wavelength_text::first_eight(text);
          ASSERT_TRUE(prefilter_key::digits_about_point(x)) << text;
          float WL = 0.0F;
          ASSERT_TRUE(textio::decode_real(text, 4, WL)) << text;
          ASSERT_EQ(std::signbit(WL), sign != std::string::npos && lead[sign] == '-') << text;
          const auto tenths = static_cast<std::uint64_t>(std::llround(10.0 * std::fabs(static_cast<double>(WL))));
          ASSERT_EQ(prefilter_key::key(x), prefilter_key::key_of_tenths(tenths % prefilter_key::tenths_a_cycle))
              << text;
          signed_values += sign != std::string::npos ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(signed_values, 100000);
}

// A sign before the digits is passed over on the key only when no window
// reaches zero or below; either way a value a row matches is not.
TEST(WavelengthPrefilter, ASignIsTrustedOnlyAboveZero) {
  const auto passed_over = [](const WavelengthPrefilter& prefilter, const char* wl) {
    return prefilter.cannot_match(std::string(wl) + std::string(160, ' '));
  };
  const WavelengthPrefilter above({row(1345.6F, 0.05F)});
  EXPECT_FALSE(passed_over(above, "+ 1345.6000"));
  EXPECT_FALSE(passed_over(above, "-  345.6000"));  // the row's key, left to the exact test
  EXPECT_TRUE(passed_over(above, "-  345.2000"));
  EXPECT_TRUE(passed_over(above, "1 2344.6000"));  // 12344.6, or 102344.6 with the blank a zero
  EXPECT_FALSE(passed_over(above, "1 1345.6000"));
  const WavelengthPrefilter below({row(-345.6F, 0.05F), row(1345.6F, 0.05F)});
  EXPECT_FALSE(passed_over(below, "-  345.6000"));
  EXPECT_FALSE(passed_over(below, "-  345.2000"));  // no usual form, so no key: left to the exact test
  EXPECT_FALSE(passed_over(below, "  -345.6000"));
  EXPECT_TRUE(passed_over(below, "   345.2000"));
  // Every window below zero: no tenths to keep bits for.
  const WavelengthPrefilter all_below({row(-345.6F, 0.05F)});
  EXPECT_FALSE(passed_over(all_below, "-  345.6000"));
  EXPECT_FALSE(passed_over(all_below, "  -345.6000"));
  EXPECT_TRUE(passed_over(all_below, "   345.6000"));
  const WavelengthPrefilter at_zero({row(0.0F, 0.05F), row(1345.6F, 0.05F)});
  EXPECT_FALSE(passed_over(at_zero, "-  000.0000"));
  EXPECT_TRUE(passed_over(at_zero, "   345.2000"));
}

// Values whose last digits fall in a window's, far from it, pass the key and
// are then turned away by the exact tenths; values of other layouts are left
// to the exact test.
TEST(WavelengthPrefilter, ARowsDigitsElsewhereInTheListAreNotTakenForIt) {
  const WavelengthPrefilter prefilter({row(4226.7280F, 0.05F), row(0.45F, 0.1F)});
  auto passed_over = [&](const char* wl) { return prefilter.cannot_match(std::string(wl) + std::string(160, ' ')); };
  EXPECT_FALSE(passed_over("  4226.7280"));
  EXPECT_FALSE(passed_over("  4226.6900"));  // within the tenth that holds the window's start
  EXPECT_TRUE(passed_over("  4226.5999"));
  EXPECT_TRUE(passed_over("  1226.7280"));  // the key of the row's, a thousand away
  EXPECT_TRUE(passed_over(" 14226.7000"));
  EXPECT_TRUE(passed_over("   226.7280"));
  EXPECT_FALSE(passed_over("      .5000"));  // no digit before the point: 0.5
  EXPECT_TRUE(passed_over("      .6000"));
  EXPECT_FALSE(passed_over("     0.3999"));
  EXPECT_TRUE(passed_over("  1000.4000"));  // the key of 0.4, far above it
  EXPECT_TRUE(passed_over("   426.7280"));
  // A blank among the digits: 426.728 to the record layer, though its key
  // read as the usual form's would be that of 206.7.
  const WavelengthPrefilter near_426({row(426.7280F, 0.01F)});
  EXPECT_FALSE(near_426.cannot_match("  42 6.7280" + std::string(160, ' ')));
  EXPECT_TRUE(near_426.cannot_match("   206.7280" + std::string(160, ' ')));
  // A window wider than a cycle of the keys lets every key through; the
  // exact tenths still turn away what lies outside it.
  const WavelengthPrefilter wide({row(4226.7280F, 2000.0F)});
  EXPECT_FALSE(wide.cannot_match("  2226.7290" + std::string(160, ' ')));
  EXPECT_FALSE(wide.cannot_match("  5555.5555" + std::string(160, ' ')));
  EXPECT_TRUE(wide.cannot_match("  9226.7280" + std::string(160, ' ')));
  // As do very many windows, together wider than a few cycles.
  std::vector<MeasuredLine> many;
  for (int i = 0; i < 400; ++i) many.push_back(row(static_cast<float>(10000 + 2000 * i), 400.0F));
  const WavelengthPrefilter spread(many);
  EXPECT_FALSE(spread.cannot_match(" 12300.0000" + std::string(160, ' ')));
  EXPECT_FALSE(spread.cannot_match("808300.0000" + std::string(160, ' ')));
  EXPECT_TRUE(spread.cannot_match(" 13000.0000" + std::string(160, ' ')));
}

// Every F11.4 value of two stretches, one around the rows and one a
// thousand units above them (the same keys), against rows whose windows end
// on and beside the tenths: none the exact test takes is passed over.
TEST(WavelengthPrefilter, NeverPassesOverAnyValueOfTwoStretchesARowMatches) {
  const std::vector<MeasuredLine> rows = {row(4226.7280F, 0.05F), row(4227.0F, 0.1F), row(4228.05F, 0.0F),
                                          row(4229.3999F, 0.0001F), row(4230.0F, 1.0F)};
  const WavelengthPrefilter prefilter(rows);
  int taken = 0;
  int passed_over = 0;
  for (const int thousands : {4, 5}) {
    for (std::int64_t n = 0; n < 120000; ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "%6d.%04d", thousands * 1000 + 220 + static_cast<int>(n / 10000),
                    static_cast<int>(n % 10000));
      const std::string record = std::string(text) + std::string(160, ' ');
      float WL = 0.0F;
      ASSERT_TRUE(textio::decode_real(record.substr(0, 11), 4, WL)) << text;
      bool matched = false;
      for (const MeasuredLine& line : rows)
        matched = matched || deck::line_matches(WL, line.WLOBS, line.WLTOL, 26.0F, 26.0F);
      const bool skipped = prefilter.cannot_match(record);
      ASSERT_FALSE(matched && skipped) << '\'' << text << "' passed over, but a row matches it";
      taken += matched ? 1 : 0;
      passed_over += skipped ? 1 : 0;
    }
  }
  EXPECT_GT(taken, 20000);
  EXPECT_GT(passed_over, 150000);  // the stretch a thousand above all of it
}

TEST(WavelengthPrefilter, EdgesOfAWindow) {
  const WavelengthPrefilter prefilter({row(500.0F, 0.02F)});
  auto passed_over = [&](const char* wl) { return prefilter.cannot_match(std::string(wl) + std::string(160, ' ')); };
  EXPECT_FALSE(passed_over("   500.0200"));  // matches
  EXPECT_FALSE(passed_over("   499.9800"));
  EXPECT_FALSE(passed_over("   500.0299"));  // within the hundredth that holds the window's end
  EXPECT_TRUE(passed_over("   500.0300"));
  EXPECT_TRUE(passed_over("   500.0999"));   // within its tenth, past its hundredth
  EXPECT_FALSE(passed_over("   500.0 99"));  // a blank after the tenth: left to the tenth's bit
  EXPECT_FALSE(passed_over("   499.9700"));
  EXPECT_TRUE(passed_over("   499.9699"));
  EXPECT_TRUE(passed_over("   500.1000"));
  EXPECT_TRUE(passed_over("   499.8999"));
  EXPECT_TRUE(passed_over("     1.0000"));
  EXPECT_FALSE(passed_over("  -500.0000"));  // a sign: left to the exact test
  EXPECT_FALSE(passed_over("   5 0.0000"));  // a blank among the digits: 50.0 to the record layer
  EXPECT_FALSE(passed_over("    500.000"));  // the point elsewhere
  EXPECT_FALSE(passed_over("500"));          // too short to hold the field
  const WavelengthPrefilter everything({row(500.0F, INFINITY)});
  EXPECT_FALSE(everything.cannot_match("     1.0000" + std::string(160, ' ')));
}

}  // namespace
}  // namespace ewdeck::tools
