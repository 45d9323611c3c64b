// The deck taken out as a table: each row's tolerance is the smallest that
// takes the deck's record again, and the table reads back, as `build` reads
// it, to the deck's own sections and values.
#include "tools/deck_reading/deck_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "tools/deck_reading/deck_reader.h"
#include "tools/table/line_table.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {
namespace {

// Two tests of the table made from a deck. The first draws random wavelength pairs, takes a
// tolerance from tolerance_text and tries it on deck::line_matches, then tries the next smaller
// float. The second writes the example deck as a table, parses it and compares rows with deck
// lines by index, so the order of lines must survive the trip.
std::string four_decimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

TEST(DeckTable, TheToleranceIsTheSmallestThatTakesTheRecord) {
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> wavelength(100.0, 2500.0);
  // Counts units of the fourth decimal, so WL lies up to 0.05 either side of WLOBS; zero is drawn
  // too.
  std::uniform_int_distribution<int> offset(-500, 500);
  for (int i = 0; i < 20000; ++i) {
    const double measured = wavelength(random);
    DeckLine line;
    // The deck's texts, four decimals each, as the header and record A hold them.
    line.WLOBS = std::stof(four_decimals(measured));
    // Going through text rounds as a deck field would: 500.12341 with offset -25 becomes
    // "500.1209" before it is a float.
    line.WL = std::stof(four_decimals(measured + offset(random) * 1e-4));
    line.CODE = 26.0f;
    const std::string text = tolerance_text(line);
    const std::optional<float> tolerance = answer_value(text);
    ASSERT_TRUE(tolerance) << text;
    ASSERT_TRUE(deck::line_matches(line.WL, line.WLOBS, *tolerance, line.CODE, line.CODE)) << text;
    // At zero there is no smaller tolerance to try: nextafter would return zero again, which has
    // just matched.
    if (*tolerance > 0.0f) {
      const float less = std::nextafter(*tolerance, 0.0f);
      ASSERT_FALSE(deck::line_matches(line.WL, line.WLOBS, less, line.CODE, line.CODE)) << text;
    }
  }
}

TEST(DeckTable, ReadsBackAsTheDecksSectionsAndLines) {
  std::ifstream in(std::string(EWDECK_SOURCE_DIR) + "/examples/expected-deck.txt");
  std::vector<std::string> records;
  for (std::string line; std::getline(in, line);) records.push_back(line);
  const DeckContents deck = read_deck_records(records, "d");
  // Stops here on a wrong count, before front() is called below.
  ASSERT_EQ(deck.lines.size(), 3u);
  std::ostringstream out;
  write_deck_table(deck, out);
  const LineTable table = parse_line_table(out.str(), "t", TableUse::build);
  EXPECT_TRUE(table.errors.empty()) << table_error_lines(table);
  EXPECT_EQ(table.star, deck.lines.front().star);
  EXPECT_FALSE(table.model);
  ASSERT_EQ(table.sections.size(), 2u);
  EXPECT_EQ(table.sections[0].kind, SectionKind::vtur);
  EXPECT_EQ(table.sections[0].values, (std::vector<std::string>{"1.00", "2.00"}));
  EXPECT_EQ(table.sections[1].kind, SectionKind::aver);
  const std::vector<MeasuredLine> rows = table_rows(table);
  ASSERT_EQ(rows.size(), deck.lines.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DeckLine& line = deck.lines[i];
    EXPECT_EQ(rows[i].WLOBS, line.WLOBS);
    EXPECT_EQ(rows[i].EW, line.EW);
    EXPECT_EQ(rows[i].CODE1, line.CODE);
    // The tolerance is judged by its effect, taking the deck's WL again, not by its digits.
    EXPECT_TRUE(deck::line_matches(line.WL, rows[i].WLOBS, rows[i].WLTOL, line.CODE, rows[i].CODE1));
  }
}

}  // namespace
}  // namespace ewdeck::tools
