// `ewdeck find --table` in process: each row's outcome in one pass over the
// list, held to the one-line answers of `ewdeck find`.
#include "tools/table/find_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/line_list_record.h"
#include "support/measured_row.h"
#include "support/tool_run.h"
#include "textio/units.h"
#include "tools/find/find_line.h"

namespace ewdeck::tools {
namespace {

using test_support::good_record;
using test_support::lines;
using test_support::measured;
using test_support::planted;
using test_support::run_tool;
using test_support::TempDir;
using test_support::ToolRun;

ToolRun find(const std::string& list, const MeasuredLine& line) {
  return run_tool([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return find_line(units, line, list, out, err);
  });
}

ToolRun find_rows(const std::string& list, const std::string& table) {
  return run_tool([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return find_table(units, table, list, out, err);
  });
}

// Records count from 1 in list order, which is not wavelength order: record 3 at 400.0040 comes
// before record 4 at 400.0010. For 400.0 within 0.005 and code 26.01 both match, and the first in
// the list is taken although the other is nearer. Record 2 has another code, and records 1 and 5
// lie 0.1 and 0.02 away, outside the tolerance.
const std::vector<std::string> five = {
    good_record("399.9000", "26.01"), good_record("400.0000", "26.00"), good_record("400.0040", "26.01"),
    good_record("400.0010", "26.01"), good_record("400.0200", "26.01"),
};

TEST(LineFindTable, EachRowsOutcomeInOnePass) {
  const TempDir dir;
  std::vector<std::string> records = five;
  // Record 6 cannot be read and sits between the five and the record at 410.0. A row matched
  // before it is still found, while a row that has to search past it gets error 64, even the one
  // whose match would be record 7.
  records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  records.push_back(good_record("410.0000", "26.00"));
  const std::string list = dir.put("lines.dat", lines(records));
  const std::string table = dir.put("night.txt",
                                    "# wavelength tolerance ew code\n"
                                    "400.0 0.005 10 26.01\n"   // records 3 and 4 (and 6, unreadable)
                                    "400.0 0.0001 10 26.00\n"  // record 2 alone
                                    "400.0 0.001 ten 26.00\n"
                                    "410.0 0.001 10 26.00\n"  // after the unreadable record
                                    "450.0 0.001 10 26.00\n");
  const ToolRun found = find_rows(list, table);
  EXPECT_EQ(found.status, 3);
  // Row numbers are lines of the table file with the comment line counted, so the row with 'ten'
  // is 4. It goes to the error stream and leaves a gap between 3 and 5 in the listing.
  EXPECT_EQ(found.err, table + ":4: error: the equivalent width 'ten' is not a number a session would read\n");
  EXPECT_EQ(
      found.out,
      "   row  wavelength   tolerance          ew        code  outcome\n"
      "     2       400.0       0.005          10       26.01  found, record 3; 1 other record matches (0.0040 nm "
      "away; the nearest other, record 4, 0.0010 nm away: nearer)\n"
      "     3       400.0      0.0001          10       26.00  found, record 2\n"
      "     5       410.0       0.001          10       26.00  error 64 at record 6, which cannot be read\n"
      "     6       450.0       0.001          10       26.00  error 64 at record 6, which cannot be read\n" +
          table +
          ": 4 lines, 2 found (1 ambiguous), 0 not found, 2 stopped by an unreadable record, 1 malformed "
          "row; a session entering them in order stops with error 64 at row 5\n");

  // With neither an unreadable record nor a malformed row the status is 0 instead of 3, though one
  // row is still ambiguous.
  const std::string clean = dir.put("clean.dat", lines(five));
  const std::string good_rows = dir.put("good.txt", "400.0 0.005 10 26.01\n400.0 0.0001 10 26.00\n");
  const ToolRun all = find_rows(clean, good_rows);
  EXPECT_EQ(all.status, 0);
  // The path's last occurrence starts the closing summary, so the rows above it are left out of
  // this comparison.
  EXPECT_EQ(all.out.substr(all.out.rfind(good_rows)),
            good_rows +
                ": 2 lines, 2 found (1 ambiguous), 0 not found, 0 stopped by an unreadable record; a session "
                "finds every line\n");
}

// The table's one pass and a single search per row give the same answers,
// over a list and rows made to collide: repeated wavelengths and codes,
// tolerances from zero to wide, negative, infinite and NaN ones.
TEST(LineFindTable, AgreesWithOneSearchPerRow) {
  const TempDir dir;
  // The seed is fixed, so a failure repeats from run to run. Two draws inside one argument list
  // may be made in either order, so another compiler can build a different table.
  std::mt19937 random(4);
  const char* const codes[] = {"26.00", "26.01", "22.00", "-0.00", "0.00"};
  const char* const wavelengths[] = {"400.0000", "400.0010",  "400.0020",    "400.0100",   "401.0000",
                                     "0.0000",   "  -0.0000", "      1E-40", "        inf"};
  std::vector<std::string> records;
  // Nine wavelengths and five codes make 45 pairs, so at least 15 of the 60 records repeat an
  // earlier one.
  for (int i = 0; i < 60; ++i) {
    records.push_back(good_record(wavelengths[random() % std::size(wavelengths)], codes[random() % std::size(codes)]));
  }
  const std::string list = dir.put("lines.dat", lines(records));
  const char* const tolerances[] = {"0", "0.001", "0.0005", "0.01", "1", "-0.001", "1e-40", "-1e-40", "inf", "nan"};
  const char* const observed[] = {"400.0", "400.001", "400.0015", "401", "0", "-0", "1e-40", "inf", "nan", "500"};
  std::string rows;
  std::vector<MeasuredLine> singles;
  for (int i = 0; i < 200; ++i) {
    MeasuredLine line = measured(observed[random() % std::size(observed)], tolerances[random() % std::size(tolerances)],
                                 codes[random() % std::size(codes)]);
    rows += line.columns[0] + " " + line.columns[1] + " 1 " + line.columns[3] + "\n";
    singles.push_back(std::move(line));
  }
  const std::string table = dir.put("rows.txt", rows);
  const ToolRun all = find_rows(list, table);
  std::istringstream out(all.out);
  std::string line;
  std::getline(out, line);  // the heading
  int found = 0;
  for (const MeasuredLine& single : singles) {
    ASSERT_TRUE(std::getline(out, line));
    const ToolRun one = find(list, single);
    std::string expected = "not found";
    if (one.status == 0) {
      ++found;
      const std::size_t taken = one.out.find("takes record ") + 13;
      expected = "found, record " + one.out.substr(taken, one.out.find(',', taken) - taken);
      // The match count follows the list's last mention, and stoul stops at the first character
      // past the digits. The record taken is among the matches, so a count of 5 reads as '4 other
      // records match'.
      const unsigned long matches = std::stoul(one.out.substr(one.out.rfind(list + ": ") + list.size() + 2));
      if (matches == 2) expected += "; 1 other record matches";
      if (matches > 2) expected += "; " + std::to_string(matches - 1) + " other records match";
    }
    // The outcome follows the row's four columns; where other records
    // match, the distances follow.
    EXPECT_EQ(line.substr(56, expected.size()), expected) << line;
    // The outcome starts at 56: six characters of row number, four columns of twelve and two
    // blanks. The check above does not end the test on a mismatch, so min keeps substr from
    // throwing on a line shorter than expected.
    const std::string distances = line.substr(std::min(line.size(), 56 + expected.size()));
    if (one.status != 0) {
      // The nearest records of the code are those `find` names.
      if (one.out.find("; no record has that code") != std::string::npos) {
        EXPECT_EQ(distances, "; no record of the list has that code") << line;
      } else {
        EXPECT_EQ(distances.substr(0, 23), "; nearest of that code:") << line;
        for (const std::string side : {"below", "above"}) {
          const std::size_t named = one.out.find(side + ", record ");
          if (named == std::string::npos) continue;
          const std::string number = one.out.substr(named + side.size() + 9);
          const std::string record = number.substr(0, number.find_first_not_of("0123456789"));
          // The words on both sides of the number make it match whole, so record 4 is not found in
          // 'record 14' or 'record 40'.
          EXPECT_NE(distances.find(" record " + record + " at "), std::string::npos) << line << " " << side;
        }
      }
    } else if (expected.find("other record") == std::string::npos) {
      EXPECT_EQ(distances, "") << line;
    } else {
      EXPECT_EQ(distances.substr(0, 2), " (") << line;
      EXPECT_NE(distances.find(" away; the nearest other, record "), std::string::npos) << line;
    }
  }
  // Of the 200 rows, 21 to 179 must be found, so that neither the found nor the not found branch
  // goes nearly unused.
  EXPECT_GT(found, 20);
  EXPECT_LT(found, 180);
}

}  // namespace
}  // namespace ewdeck::tools
