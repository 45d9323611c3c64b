// `ewdeck find` in process: every match listed and the first marked, the
// nearest records when none matches, the stop on an unreadable record, and
// the table's dry run in one pass, held to the one-line answers.
#include "tools/find/find_line.h"
#include "tools/table/find_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "support/files.h"
#include "support/line_list_record.h"
#include "support/tool_run.h"
#include "textio/units.h"
#include "tools/table/candidate_rows.h"

namespace ewdeck::tools {
namespace {

using test_support::TempDir;
using test_support::good_record;
using test_support::lines;
using test_support::planted;
using test_support::run_tool;
using test_support::ToolRun;

MeasuredLine measured(std::string wavelength, std::string tolerance, std::string code) {
  MeasuredLine line;
  line.WLOBS = answer_value(wavelength).value();
  line.WLTOL = answer_value(tolerance).value();
  line.CODE1 = answer_value(code).value();
  line.columns[0] = std::move(wavelength);
  line.columns[1] = std::move(tolerance);
  line.columns[3] = std::move(code);
  return line;
}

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

const std::vector<std::string> five = {
    good_record("399.9000", "26.01"), good_record("400.0000", "26.00"), good_record("400.0040", "26.01"),
    good_record("400.0010", "26.01"), good_record("400.0200", "26.01"),
};

const std::string header =
    "    record         WL   CODE NELION   GFLOG            E   XJ LABEL                EP  XJP LABELP     GAMMAR "
    "GAMMAS GAMMAW  ALPHA\n";
std::string row(std::string_view mark, std::string_view record, std::string_view wl) {
  return std::string(mark) + std::string(9 - record.size(), ' ') + std::string(record) + "   " + std::string(wl) +
         "  26.01    152  -1.234    12345.678  2.5 a5D           34567.891  3.5 z5F          8.12  -6.05  -7.61  "
         "0.242\n";
}

TEST(LineFind, EveryMatchListedAndTheFirstTaken) {
  const TempDir dir;
  std::vector<std::string> records = five;
  records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  const std::string list = dir.put("lines.dat", lines(records));

  // Record 4 is closer to 400.0, but record 3 comes first; record 6 would
  // match too, but it cannot be read, and a session never gets there.
  const ToolRun found = find(list, measured("400.0", "0.005", "26.01"));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.out, header + row("*", "3", "400.0040") + row(" ", "4", "400.0010") + list +
                           ": 2 records match; a session takes record 3, marked *, and writes it to the deck as\n"
                           "  400.0040 -1.234  2.5   12345.678  3.5   34567.891    26.01a5D       z5F       \n");
  EXPECT_EQ(found.err, list +
                           ":6: warning: 1 unreadable record from here on not listed: a session takes record 3 "
                           "and reads no further (ewdeck check names it)\n");
}

TEST(LineFind, AnUnreadableRecordBeforeAnyMatchStopsAsTheSessionDoes) {
  const TempDir dir;
  std::vector<std::string> records = five;
  records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  records.push_back(good_record("400.0100", "26.01"));  // the match a session never reaches
  const std::string list = dir.put("lines.dat", lines(records));

  const ToolRun found = find(list, measured("400.01", "0.0001", "26.01"));
  EXPECT_EQ(found.status, 64);
  EXPECT_EQ(found.out, list + ": a session stops at record 6 with error 64, before any record matches\n");
  EXPECT_EQ(found.err, list + ":6:25-36: error: E '   12345.6x8': the letter x\n");
}

TEST(LineFind, NoneMatchesNamesTheNearestOfTheCode) {
  const TempDir dir;
  const std::string list = dir.put("five.dat", lines(five));

  const ToolRun found = find(list, measured("400.01", "0.001", "26.01"));
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, list +
                           ": no record of code 26.01 within 0.001 of 400.01 (5 records read); nearest of that code: "
                           "below, record 3; above, record 5\n" +
                           header + row(" ", "3", "400.0040") + row(" ", "5", "400.0200"));
  EXPECT_EQ(found.err, "");

  const ToolRun above_only = find(list, measured("399", "0.001", "26.01"));
  EXPECT_EQ(above_only.status, 1);
  EXPECT_EQ(above_only.out, list +
                                ": no record of code 26.01 within 0.001 of 399 (5 records read); nearest of that "
                                "code: above, record 1\n" +
                                header + row(" ", "1", "399.9000"));

  const ToolRun other_code = find(list, measured("400.01", "0.001", "22"));
  EXPECT_EQ(other_code.status, 1);
  EXPECT_EQ(other_code.out,
            list + ": no record of code 22 within 0.001 of 400.01 (5 records read); no record has that code\n");

  // A number typed with 100,000 zeros is still one short line; one record read is one record.
  const std::string one = dir.put("one.dat", lines({five[0]}));
  const std::string zeros(100000, '0');
  const ToolRun long_number = find(one, measured("400." + zeros, "0.001", "22"));
  EXPECT_EQ(long_number.out, one + ": no record of code 22 within 0.001 of 400." + std::string(36, '0') +
                                 "... (100004 characters) (1 record read); no record has that code\n");
}

TEST(LineFind, UnreadableRecordsAfterTheMatchAreCounted) {
  const TempDir dir;
  std::vector<std::string> records = five;
  for (int i = 0; i < 2; ++i) records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  const std::string list = dir.put("lines.dat", lines(records));
  const ToolRun found = find(list, measured("400.0", "0.005", "26.01"));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.err, list +
                           ":6: warning: 2 unreadable records from here on not listed: a session takes record 3 "
                           "and reads no further (ewdeck check names them)\n");
}

TEST(LineFindTable, EachRowsOutcomeInOnePass) {
  const TempDir dir;
  std::vector<std::string> records = five;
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
  EXPECT_EQ(found.err, table + ":4: error: the equivalent width 'ten' is not a number a session would read\n");
  EXPECT_EQ(found.out,
            "   row  wavelength   tolerance          ew        code  outcome\n"
            "     2       400.0       0.005          10       26.01  found, record 3; 1 other record matches\n"
            "     3       400.0      0.0001          10       26.00  found, record 2\n"
            "     5       410.0       0.001          10       26.00  error 64 at record 6, which cannot be read\n"
            "     6       450.0       0.001          10       26.00  error 64 at record 6, which cannot be read\n" +
                table +
                ": 4 lines, 2 found (1 ambiguous), 0 not found, 2 stopped by an unreadable record, 1 malformed "
                "row; a session entering them in order stops with error 64 at row 5\n");

  const std::string clean = dir.put("clean.dat", lines(five));
  const std::string good_rows = dir.put("good.txt", "400.0 0.005 10 26.01\n400.0 0.0001 10 26.00\n");
  const ToolRun all = find_rows(clean, good_rows);
  EXPECT_EQ(all.status, 0);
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
  std::mt19937 random(4);
  const char* const codes[] = {"26.00", "26.01", "22.00", "-0.00", "0.00"};
  const char* const wavelengths[] = {"400.0000", "400.0010",  "400.0020",    "400.0100",   "401.0000",
                                     "0.0000",   "  -0.0000", "      1E-40", "        inf"};
  std::vector<std::string> records;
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
      const unsigned long matches = std::stoul(one.out.substr(one.out.rfind(list + ": ") + list.size() + 2));
      if (matches == 2) expected += "; 1 other record matches";
      if (matches > 2) expected += "; " + std::to_string(matches - 1) + " other records match";
    }
    // The outcome follows the row's four columns.
    EXPECT_EQ(line.substr(56), expected) << line;
  }
  EXPECT_GT(found, 20);
  EXPECT_LT(found, 180);
}

// The table's filter may let through rows that fail the exact test, never
// skip one that passes it.
TEST(CandidateRows, NeverMissesARowTheMatchTestAccepts) {
  std::mt19937 random(20);
  std::uniform_real_distribution<float> around(-2.0F, 2.0F);
  const float specials[] = {0.0F,
                            -0.0F,
                            1e-40F,
                            -1e-40F,
                            1e-38F,
                            3e38F,
                            -3e38F,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  auto value = [&](float centre) {
    switch (random() % 4) {
      case 0:
        return specials[random() % std::size(specials)];
      case 1:
        return centre;
      case 2:
        return std::nextafter(centre, random() % 2 ? 1e30F : -1e30F);
      default:
        return centre + around(random) * std::pow(10.0F, -static_cast<float>(random() % 8));
    }
  };
  std::vector<MeasuredLine> lines;
  for (int i = 0; i < 400; ++i) {
    MeasuredLine line;
    line.WLOBS = value(400.0F);
    line.WLTOL = random() % 3 == 0 ? value(0.0F) : std::fabs(value(0.0F));
    line.CODE1 = random() % 2 ? 26.01F : value(0.0F);
    lines.push_back(line);
  }
  const CandidateRows candidates(lines);
  int matched = 0;
  for (int n = 0; n < 20000; ++n) {
    const float WL = value(lines[random() % lines.size()].WLOBS);
    const float CODE = random() % 2 ? 26.01F : value(0.0F);
    std::vector<bool> visited(lines.size());
    candidates.for_each(WL, CODE, [&](std::size_t row) { visited[row] = true; });
    for (std::size_t row = 0; row < lines.size(); ++row) {
      const MeasuredLine& line = lines[row];
      if (!deck::line_matches(WL, line.WLOBS, line.WLTOL, CODE, line.CODE1)) continue;
      ++matched;
      ASSERT_TRUE(visited[row]) << "WL " << WL << " CODE " << CODE << " row " << line.WLOBS << " +- " << line.WLTOL
                                << " code " << line.CODE1;
    }
  }
  EXPECT_GT(matched, 10000);
}

}  // namespace
}  // namespace ewdeck::tools
