// `ewdeck check` in process: planted faults and surprises at known records,
// the exact lines that name them, the summary and the exit status.
#include "tools/check/line_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/line_list_record.h"
#include "support/tool_run.h"
#include "textio/io_error.h"
#include "textio/units.h"

namespace ewdeck::tools {
namespace {

using test_support::good_record;
using test_support::lines;
using test_support::planted;
using test_support::run_tool;
using test_support::TempDir;
using test_support::ToolRun;

// Standard output holds the summary, standard error the diagnostics.
ToolRun check(const std::string& path) {
  return run_tool([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return check_line_list(units, path, out, err);
  });
}

const std::string good = good_record();
const std::string fe1_401 = good_record("401.0000", "26.00");

TEST(LineCheck, FaultsAndWarningsAtTheirRecords) {
  const TempDir dir;
  const std::string path = dir.file("lines.dat");
  const std::vector<std::string> records = {
      good,
      planted(good, 1, "  400.00.00"),
      fe1_401.substr(0, 150),
      good,          // the wavelength and code of record 1
      good + "xyz",  // longer, and the same line again
      planted(good, 25, "   12345.6x8"),
      good_record("        NaN"),
      good_record("402.0000"),
  };
  dir.put("lines.dat", lines(records).substr(0, lines(records).size() - 1));  // no line feed at the end

  const ToolRun checked = check(path);
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.err,
            path + ":2:1-11: error: WL '  400.00.00': a second point\n" + path +
                ":3: warning: 150 columns, fewer than 160: the fields from column 151 on read as blank or zero\n" +
                path + ":4: warning: the same WL and CODE as record 1, which a search always returns first\n" + path +
                ":5: warning: 169 columns, more than 166: columns 167-169 are never read\n" + path +
                ":5: warning: the same WL and CODE as record 1, which a search always returns first\n" + path +
                ":6:25-36: error: E '   12345.6x8': the letter x\n" + path +
                ":7: warning: WL is NaN: no measured line ever matches this record\n" + path +
                ":8: warning: the last record has no line feed\n");
  EXPECT_EQ(checked.out, path + ": 8 records, 2 unreadable, 6 warnings; a search stops with error 64 at record 2\n");
}

TEST(LineCheck, CarriageReturnsEndLinesLikeLineFeeds) {
  const TempDir dir;
  const std::vector<std::string> records = {good, fe1_401, planted(good, 103, "1.")};
  std::string crlf;
  for (const std::string& record : records) crlf += record + "\r\n";
  const std::string lf_path = dir.put("lf.dat", lines(records));
  const std::string crlf_path = dir.put("crlf.dat", crlf);

  for (const std::string& path : {lf_path, crlf_path}) {
    const ToolRun checked = check(path);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, path + ":3:103-104: error: NBLO '1.': a point in an integer field\n");
    EXPECT_EQ(checked.out, path + ": 3 records, 1 unreadable, 0 warnings; a search stops with error 64 at record 3\n");
  }

  // Only one carriage return goes with the line feed: a second stays in the record.
  const std::string doubled = dir.put("doubled.dat", fe1_401 + "\r\r\n");
  const ToolRun checked = check(doubled);
  EXPECT_EQ(checked.err, doubled + ":1: warning: 167 columns, more than 166: columns 167-167 are never read\n");
  EXPECT_EQ(checked.out, doubled + ": 1 record, 0 unreadable, 1 warning; no search stops on an unreadable record\n");
}

TEST(LineCheck, AnEndOfFileMarkEndsWhatTheSearchReads) {
  const TempDir dir;
  const std::string path =
      dir.put("lines.dat", lines({good, fe1_401, "\x1a", planted(good, 1, "x"), good, "\x1a", "tail"}));
  const ToolRun checked = check(path);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.err,
            path + ":3: warning: an end-of-file mark (0x1A): a search reads no further; 4 lines follow it\n");
  EXPECT_EQ(checked.out, path + ": 2 records, 0 unreadable, 1 warning; no search stops on an unreadable record\n");

  // 0x1A with more after it on the line is an ordinary (unreadable) record.
  const std::string mixed = dir.put("mixed.dat", lines({"\x1a"
                                                        "400.0"}));
  const ToolRun one = check(mixed);
  EXPECT_EQ(one.err, mixed + ":1:1-6: error: WL '\\x1A400.0': a control character\n" + mixed +
                         ":1: warning: 6 columns, fewer than 160: the fields from column 7 on read as blank or zero\n");
  EXPECT_EQ(one.out, mixed + ": 1 record, 1 unreadable, 1 warning; a search stops with error 64 at record 1\n");

  // One line after the mark is one line, and a short record of one column is one column.
  const std::string single = dir.put("single.dat", lines({"4", "\x1a", "tail"}));
  EXPECT_EQ(check(single).err,
            single + ":1: warning: 1 column, fewer than 160: the fields from column 2 on read as blank or zero\n" +
                single + ":2: warning: an end-of-file mark (0x1A): a search reads no further; 1 line follows it\n");
}

// Every kind has its own 50: a flood of one kind hides no record of another,
// and each kind not shown in full says how many of it are left.
TEST(LineCheck, FiftyOfEachKind) {
  const TempDir dir;
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i) records.push_back(planted(good, 1, "  4x0"));  // 1-60: unreadable
  for (int i = 0; i < 55; ++i) records.push_back(fe1_401);                    // 61-115: 54 duplicates of 61
  for (int i = 0; i < 51; ++i) records.push_back(good_record(std::to_string(500 + i) + ".0000").substr(0, 150));
  records.push_back(good_record("        NaN"));     // 167: one NaN
  records.push_back(good_record("700.0000") + "x");  // 168: one long record
  const std::string path = dir.put("lines.dat", lines(records));
  const ToolRun checked = check(path);
  EXPECT_EQ(checked.status, 1);

  std::string expected;
  for (int record = 1; record <= 50; ++record) {
    expected += path + ':' + std::to_string(record) + ":1-11: error: WL '  4x00.0000': the letter x\n";
  }
  for (int record = 62; record <= 111; ++record) {
    expected += path + ':' + std::to_string(record) +
                ": warning: the same WL and CODE as record 61, which a search always returns first\n";
  }
  for (int record = 116; record <= 165; ++record) {
    expected += path + ':' + std::to_string(record) +
                ": warning: 150 columns, fewer than 160: the fields from column 151 on read as blank or zero\n";
  }
  expected += path + ":167: warning: WL is NaN: no measured line ever matches this record\n" + path +
              ":168: warning: 167 columns, more than 166: columns 167-167 are never read\n";
  expected += path + ": 10 more unreadable records not shown\n" + path +
              ": 1 more record shorter than 160 columns not shown\n" + path +
              ": 4 more records with the WL and CODE of an earlier one not shown\n";
  EXPECT_EQ(checked.err, expected);
  EXPECT_EQ(checked.out,
            path + ": 168 records, 60 unreadable, 107 warnings; a search stops with error 64 at record 1\n");
}

// Past the records a search reads (50,000,000 in a session, 4 here) nothing
// stops a search and nothing duplicates: only unreadable records are named.
TEST(LineCheck, RecordsASearchNeverReaches) {
  const TempDir dir;
  const std::string path =
      dir.put("lines.dat", lines({good, fe1_401, good, fe1_401, planted(good, 1, "  4x0"), good, fe1_401}));
  const ToolRun checked = run_tool([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return check_line_list(units, path, out, err, 4);
  });
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.err, path + ":3: warning: the same WL and CODE as record 1, which a search always returns first\n" +
                             path +
                             ":4: warning: the same WL and CODE as record 2, which a search always returns first\n" +
                             path + ":5:1-11: error: WL '  4x00.0000': the letter x\n" + path +
                             ":5: warning: a search reads at most 4 records: 3 records from here on are never "
                             "searched\n");
  EXPECT_EQ(checked.out, path + ": 7 records, 1 unreadable, 3 warnings; no search stops on an unreadable record\n");
}

TEST(LineCheck, EmptyAndMissingLists) {
  const TempDir dir;
  const std::string empty = dir.put("empty.dat", "");
  EXPECT_EQ(check(empty).out,
            empty + ": 0 records, 0 unreadable, 0 warnings; no search stops on an unreadable record\n");
  EXPECT_EQ(check(empty).err, "");

  try {
    check(dir.file("missing.dat"));
    FAIL() << "a missing list must fail";
  } catch (const textio::IoError& error) {
    EXPECT_EQ(error.number(), textio::ErrorNumber::file_not_found);
    EXPECT_EQ(error.unit(), 10);
    EXPECT_EQ(error.path(), dir.file("missing.dat"));
  }
}

}  // namespace
}  // namespace ewdeck::tools
