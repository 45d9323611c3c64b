// `ewdeck find` in process: every match listed and the first marked, the
// nearest records when none matches, the stop on an unreadable record.
#include "tools/find/find_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/line_list_record.h"
#include "support/measured_row.h"
#include "support/tool_run.h"
#include "textio/units.h"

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

}  // namespace
}  // namespace ewdeck::tools
