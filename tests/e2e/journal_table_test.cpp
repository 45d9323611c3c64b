// `ewdeck journal` as a user runs it on journals of every shape: the table on
// standard output, what was left out on standard error, the status, and the
// journal and the directory left as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"

namespace e2e {
namespace {

// With no arguments the subcommand falls back to inplines.dat in the session's directory. A name
// in `arguments` takes its place.
RunResult run_journal(const Session& s, const std::vector<std::string>& arguments = {}) {
  return run_tool(s, "journal", arguments);
}

// One whole entry of 16 records, LINE first. The numbers are passed as floats, and the element
// data comes from the fixture for this line, so the three arguments set the measured columns only.
// The code column of the row is 26.0000 here and 26.0100 for fe2, which lets a table row show
// which entry it came from.
std::vector<std::string> fe1(float wl, float tol, float ew) {
  return journal_entry(journalled(wl, tol, ew, matched(fe1_438(), fe1_nelion)));
}
std::vector<std::string> fe2(float wl, float tol, float ew) {
  return journal_entry(journalled(wl, tol, ew, matched(fe2_492(), fe2_nelion)));
}

// Order matters: the parts follow one another as they would in the file, and the record numbers
// expected in the messages count from 1 across the joined result. A card adds one record and a
// whole entry 16, so a PROF card and one entry make 17.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) append(all, part);
  return all;
}

// An entry with record `at` (0 the keyword) replaced.
std::vector<std::string> with(std::vector<std::string> records, std::size_t at, std::string record) {
  // at() throws on an index past the entry, so a mistyped index fails the test instead of writing
  // out of bounds. Index 1 is WLOBS and 15 is ALPHA; in the file an entry that starts at record 17
  // therefore has its WLOBS at record 18.
  records.at(at) = std::move(record);
  return records;
}

// The start of the table, the same for each journal but for the path. The journal round trip test
// looks for the line "# star NAME" exactly, so a change of that wording has to be made there too.
std::string header(const std::string& path) {
  return "# The line journal " + path +
         " as a table of measured lines for ewdeck build.\n"
         "# A journal holds no star name, VTUR velocities, CURV grid or model file: fill\n"
         "# them in where marked (without a model line the deck ends with END and STOP).\n"
         "# star NAME\n";
}
// Expected when lines come before the first section card: they belong to VTUR, so the row is live
// and only its values are missing. The round trip test finds this row by its opening words, as it
// does the CURV one.
const std::string kVtur = "vtur   # fill in V1 [V2 [V3]]: the journal does not hold the velocities\n";
// Expected when no line is kept ahead of the first card. It is commented out because such a
// journal looks the same whether VTUR was skipped or entered without lines.
const std::string kNoVtur =
    "# vtur V1 [V2 [V3]]   if the night had a VTUR section (with no lines, the journal does not say)\n";
const std::string kCurv = "curv   # fill in NABLOG MINLOG DABLOG: the journal does not hold the grid\n";
const std::string kModel = "# model FILE\n";

// Messages appear twice: in the table as a comment naming the record, and on standard error with
// path, record number and severity. The cases with warnings alone end with status 0, those with an
// error with status 1.
TEST(JournalTable, EveryShapeOfJournal) {
  struct Case {
    std::string name;
    std::string journal;  // the file's bytes
    int status;
    std::string table;  // after the header
    std::string err;    // each line after the journal's path
  };
  // Each value is written with four decimals, the first right-aligned in ten columns and the
  // others in eleven: wavelength, tolerance, equivalent width and code.
  const std::string fe1_row = "  438.3550     0.0100    45.2000    26.0000\n";
  const std::string fe2_row = "  492.3900     0.0050    61.3000    26.0100\n";
  // Four records, the keyword and three numbers, as the session leaves them for a line it did not
  // find. After one card and one whole entry they start at record 1 + 16 + 1 = 18, and the total
  // is 21.
  const std::vector<std::string> fragment = journal_fragment(516.9f, 0.001f, 30.5f);
  // The closing count takes in the whole file, even past the record where the table stops: 16 + 1
  // + 16 gives 33 records for the VTUR case with one line kept. Entries cut short or without a
  // readable wavelength are counted as left out; records after a stop are not, as the message
  // itself gives their number. A note about an entry ahead of the first kept line comes before the
  // VTUR row, since that row is written only once it is known which form applies.
  const Case cases[] = {
      {"every section",
       lines(joined({fe1(438.355f, 0.01f, 45.2f),
                     {card80("PROF")},
                     fe2(492.39f, 0.005f, 61.3f),
                     {card80("AVER")},
                     fe1(438.355f, 0.01f, 45.2f),
                     {card80("AVER")},
                     {card80("CURV")},
                     fe2(492.39f, 0.005f, 61.3f)})),
       0,
       kVtur + fe1_row + "prof\n" + fe2_row + "aver\n" + fe1_row + "aver\n" + kCurv + fe2_row + kModel +
           "# 4 lines from 68 records\n",
       ""},
      {"a run of AVER sections, no VTUR lines",
       lines(joined({{card80("AVER")}, fe1(438.355f, 0.01f, 45.2f), {card80("AVER")}, fe2(492.39f, 0.005f, 61.3f)})), 0,
       kNoVtur + "aver\n" + fe1_row + "aver\n" + fe2_row + kModel + "# 2 lines from 34 records\n", ""},
      {"only VTUR lines", lines(joined({fe1(438.355f, 0.01f, 45.2f), fe2(492.39f, 0.005f, 61.3f)})), 0,
       kVtur + fe1_row + fe2_row + kModel + "# 2 lines from 32 records\n", ""},
      {"the entry of a line not found, last", lines(joined({{card80("PROF")}, fe1(438.355f, 0.01f, 45.2f), fragment})),
       0,
       kNoVtur + "prof\n" + fe1_row +
           "# record 18: line entry cut short after 4 records of 16 (a line the search did not find), left out; it "
           "holds WLOBS 516.9000 WLTOL 0.0010 EW 30.5000\n" +
           kModel + "# 1 line from 21 records; 1 line entry left out\n",
       ":18: warning: line entry cut short after 4 records of 16 (a line the search did not find), left out; it "
       "holds WLOBS 516.9000 WLTOL 0.0010 EW 30.5000\n"},
      {"an entry interrupted by a card",
       lines(joined({{"LINE", " 516.9000"}, {card80("PROF")}, fe1(438.355f, 0.01f, 45.2f)})), 0,
       "# record 1: line entry cut short after 2 records of 16, left out; it holds WLOBS 516.9000\n" + kNoVtur +
           "prof\n" + fe1_row + kModel + "# 1 line from 19 records; 1 line entry left out\n",
       ":1: warning: line entry cut short after 2 records of 16, left out; it holds WLOBS 516.9000\n"},
      {"a record that is neither card nor entry",
       lines(joined({fe1(438.355f, 0.01f, 45.2f), {"VTUR"}, fe2(492.39f, 0.005f, 61.3f)})), 1,
       kVtur + fe1_row +
           "# record 17: 'VTUR' is neither a section card nor a line entry: a replay stops here, and so does this "
           "table (16 records after it left out)\n" +
           kModel + "# 1 line from 33 records\n",
       ":17: error: 'VTUR' is neither a section card nor a line entry: a replay stops here, and so does this table "
       "(16 records after it left out)\n"},
      {"a lower-case keyword",
       lines(joined({fe1(438.355f, 0.01f, 45.2f), with(fe2(492.39f, 0.005f, 61.3f), 0, "line")})), 1,
       kVtur + fe1_row +
           "# record 17: 'line' is neither a section card nor a line entry (the journal's keywords are upper case): "
           "a replay stops here, and so does this table (15 records after it left out)\n" +
           kModel + "# 1 line from 32 records\n",
       ":17: error: 'line' is neither a section card nor a line entry (the journal's keywords are upper case): a "
       "replay stops here, and so does this table (15 records after it left out)\n"},
      {"CR LF line ends, read as the replay reads them",
       [&] {
         // Built by hand because the other cases' line ends come from lines(). The carriage
         // returns must not reach the table or raise the count of 17 records.
         std::string bytes;
         for (const std::string& r : joined({{card80("PROF")}, fe1(438.355f, 0.01f, 45.2f)})) bytes += r + "\r\n";
         return bytes;
       }(),
       0, kNoVtur + "prof\n" + fe1_row + kModel + "# 1 line from 17 records\n", ""},
      {"an overflowed ALPHA keeps its row, an overflowed wavelength does not",
       lines(joined(
           {with(fe1(438.355f, 0.01f, 45.2f), 15, "******"), with(fe2(492.39f, 0.005f, 61.3f), 1, " **********")})),
       1,
       "# record 16: ALPHA '******' is not a number (a replay stops there with error 64); the row stays, as ewdeck "
       "build takes the line's data from the list again\n" +
           kVtur + fe1_row +
           "# record 18: WLOBS '**********' is not a number: the line entry of record 17 is left out\n" + kModel +
           "# 1 line from 32 records; 1 line entry left out\n",
       ":16: warning: ALPHA '******' is not a number (a replay stops there with error 64); the row stays, as ewdeck "
       "build takes the line's data from the list again\n"
       ":18: error: WLOBS '**********' is not a number: the line entry of record 17 is left out\n"},
      {"a number without its decimal point", lines(with(fe1(438.355f, 0.01f, 45.2f), 1, "       438")), 0,
       "# record 2: WLOBS '438' reads as 0.0438 in a journal (as F10.4), and is written so\n" + kVtur +
           "    0.0438     0.0100    45.2000    26.0000\n" + kModel + "# 1 line from 16 records\n",
       ":2: warning: WLOBS '438' reads as 0.0438 in a journal (as F10.4), and is written so\n"},
      {"a second pass through the sections",
       lines(joined({{card80("CURV")}, fe1(438.355f, 0.01f, 45.2f), {card80("PROF")}})), 0,
       kNoVtur + kCurv + fe1_row +
           "# record 18: PROF after CURV: a second pass through the sections, which a table holds only once (ewdeck "
           "build refuses it so)\nprof\n" +
           kModel + "# 1 line from 18 records\n",
       ":18: warning: PROF after CURV: a second pass through the sections, which a table holds only once (ewdeck "
       "build refuses it so)\n"},
      {"an empty journal", "", 0, kNoVtur + kModel + "# 0 lines from 0 records\n", ""},
      {"control bytes in a record", lines({"\x1b]0;TITLE\x07"}), 1,
       kNoVtur +
           "# record 1: '\\x1B]0;TITLE\\x07' is neither a section card nor a line entry: a replay stops here, and "
           "so does this table\n" +
           kModel + "# 0 lines from 1 record\n",
       ":1: error: '\\x1B]0;TITLE\\x07' is neither a section card nor a line entry: a replay stops here, and so does "
       "this table\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that the check of its names below sees only what this run
    // left.
    Session s;
    s.put("inplines.dat", c.journal);
    const RunResult result = run_journal(s);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.out, header(s.path("inplines.dat")) + c.table);
    std::string err;
    // Puts the journal's path before each expected message, as the path is known only once the
    // session exists. A non-empty `err` has to end with a line feed: without one, find() returns
    // npos, adding 1 wraps to 0 and the loop starts again without end.
    for (std::size_t at = 0; at < c.err.size();) {
      const std::size_t end = c.err.find('\n', at) + 1;
      err += s.path("inplines.dat") + c.err.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(result.err, err);
    // Reading must leave the journal byte for byte as it was, and the next check allows no copy or
    // other file beside it.
    EXPECT_EQ(s.get("inplines.dat"), c.journal);
    EXPECT_EQ(s.names(), std::set<std::string>{"inplines.dat"});
  }
}

TEST(JournalTable, TheJournalNamedOrTheSessionsNeverCreated) {
  Session s;
  // The directory is still empty, so the default journal is missing. The run must fail with status
  // 29 and must not create the file by opening it.
  const RunResult missing = run_journal(s);
  EXPECT_EQ(missing.exit_status, 29);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, os_reason(ENOENT) + severe(29, "file not found, unit 2, file " + s.path("inplines.dat")));
  EXPECT_TRUE(s.names().empty());

  s.put("night1.dat", lines(fe1(438.355f, 0.01f, 45.2f)));
  // inplines.dat is still absent here, so status 0 shows that the named file is read in its place.
  // The header gives its full path although only the bare name was passed.
  const RunResult named = run_journal(s, {"night1.dat"});
  EXPECT_EQ(named.exit_status, 0);
  EXPECT_EQ(named.out, header(s.path("night1.dat")) + kVtur + "  438.3550     0.0100    45.2000    26.0000\n" + kModel +
                           "# 1 line from 16 records\n");
  EXPECT_EQ(named.err, "");

  // night2.dat does not exist, yet the status is 2 and not 29: the number of arguments is refused
  // ahead of any complaint about a missing file, and no table is printed for the first one.
  const RunResult two = run_journal(s, {"night1.dat", "night2.dat"});
  EXPECT_EQ(two.exit_status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_TRUE(two.err.starts_with("ewdeck: journal takes at most one FILE; usage: ")) << two.err;
  EXPECT_EQ(s.names(), std::set<std::string>{"night1.dat"});
}

}  // namespace
}  // namespace e2e
