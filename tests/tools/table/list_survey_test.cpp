// The second read of a list for the rows no record matches (the list's
// range, the nearest records of each code) and what the tools say from it.
#include "tools/table/list_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "deck/deck_records.h"
#include "support/files.h"
#include "support/measured_row.h"
#include "synthetic_line_list.h"
#include "textio/units.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/table/row_search_report.h"
#include "tools/table/table_pass.h"

namespace ewdeck::tools {
namespace {

// A row as a table holds it: the record's columns without their blanks.
constexpr auto row_of = &test_support::measured_trimmed;

// The second pass for the rows not found: the list's wavelength range and,
// per row, the nearest records of its code below (or at) and above its
// wavelength, the first of equals, as `find` names them; unreadable records
// count for neither.
TEST(ListSurvey, TheNearestRecordsOfEachCode) {
  constexpr long count = 2000;
  bench::SyntheticLineList generator(3);
  std::vector<std::string> records;
  for (long i = 0; i < count; ++i) records.push_back(generator.record(i, count));
  records[700].replace(19, 5, "2x.00");  // unreadable
  records[900] = records[901];           // two of equal wavelength and code
  std::string text;
  for (const std::string& record : records) text += record + '\n';
  const test_support::TempDir dir;
  const std::string list = dir.put("lines.dat", text);

  std::mt19937 random(5);
  std::vector<MeasuredLine> rows;
  for (int i = 0; i < 60; ++i) {
    const std::string& r = records[random() % records.size()];
    rows.push_back(row_of(i % 3 == 0 ? "0" : i % 3 == 1 ? "2000" : r.substr(0, 11), "0.0001", r.substr(18, 6)));
  }
  rows.push_back(row_of("500", "0.0001", "99.99"));  // a code in no record
  rows.push_back(row_of(records[901].substr(0, 11), "0", records[901].substr(18, 6)));
  rows.push_back(row_of("nan", "1", "26.00"));  // neither below nor above anything
  std::vector<const MeasuredLine*> asked;
  for (const MeasuredLine& row : rows) asked.push_back(&row);

  // The oracle: every record in turn, read as a search reads it, for every row.
  ListSurvey expected;
  expected.rows.resize(rows.size());
  RecordKeyReader reading;
  textio::Units oracle_units;
  open_line_list(oracle_units, list);
  for (std::size_t n = 0; n < records.size(); ++n) {
    const std::optional<std::string_view> record = oracle_units.fetch_record(line_list_unit);
    ASSERT_TRUE(record.has_value());
    if (!reading.read_key(*record)) continue;
    const float WL = reading.WL();
    if (expected.readable == 0) expected.lowest = expected.highest = WL;
    expected.lowest = std::min(expected.lowest, WL);
    expected.highest = std::max(expected.highest, WL);
    ++expected.readable;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (reading.CODE() != rows[i].CODE1) continue;
      NearestOfCode& near = expected.rows[i];
      const auto number = static_cast<std::int64_t>(n + 1);
      if (WL <= rows[i].WLOBS && (near.below == 0 || WL > near.below_wl)) {
        near.below = number;
        near.below_wl = WL;
      } else if (WL > rows[i].WLOBS && (near.above == 0 || WL < near.above_wl)) {
        near.above = number;
        near.above_wl = WL;
      }
    }
  }

  textio::Units units;
  open_line_list(units, list);
  const textio::UnitMark start = units.mark(line_list_unit);
  match_table(units, rows, TableScan::first_matches);  // the list stands elsewhere after the first pass
  const ListSurvey survey = survey_list(units, start, asked);
  EXPECT_EQ(survey.readable, count - 1);
  EXPECT_EQ(survey.lowest, expected.lowest);
  EXPECT_EQ(survey.highest, expected.highest);
  ASSERT_EQ(survey.rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(survey.rows[i].below, expected.rows[i].below) << "row " << i;
    EXPECT_EQ(survey.rows[i].above, expected.rows[i].above) << "row " << i;
    EXPECT_EQ(survey.rows[i].below_wl, expected.rows[i].below_wl) << "row " << i;
    EXPECT_EQ(survey.rows[i].above_wl, expected.rows[i].above_wl) << "row " << i;
  }
  EXPECT_EQ(survey.rows[rows.size() - 2].below, 901);  // the first of the two equal records
  EXPECT_EQ(nearest_of_code(survey.rows[rows.size() - 3], rows[rows.size() - 3]),
            "; no record of the list has that code");
}

// The hint of a table in Angstrom: only for rows in nm about ten times above
// the list's range.
TEST(ListSurvey, TheAngstromHint) {
  struct Case {
    std::string wl;
    bool angstrom;
    bool hinted;
  };
  const Case cases[] = {
      {"4383.55", false, true}, {"5000", false, true}, {"3000", false, true}, {"20000", false, true},
      {"4383.55", true, false}, {"600", false, false}, {"250", false, false}, {"2500", false, false},
      {"30000", false, false},  {"nan", false, false},
  };
  ListSurvey survey;
  survey.readable = 10;
  survey.lowest = 300.0F;
  survey.highest = 2000.0F;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wl);
    MeasuredLine row = row_of(c.wl, "0.01", "26.00");
    row.angstrom = c.angstrom;
    const std::string hint = angstrom_hint(survey, {&row});
    EXPECT_EQ(hint, c.hinted ? "1 row not found lies about ten times above the list's wavelengths (300.0000-2000.0000 "
                               "nm): the table may be in Angstrom; add the line 'units A mA' before its rows"
                             : "");
  }
  ListSurvey empty;
  const MeasuredLine row = row_of("4383.55", "0.01", "26.00");
  EXPECT_EQ(angstrom_hint(empty, {&row}), "");
}

}  // namespace
}  // namespace ewdeck::tools
