// `ewdeck check` and `ewdeck find` as a user runs them: the answers they give
// agree with what a session does with the same line, and they leave the
// working directory as they found it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"

namespace e2e {
namespace {

const std::string kStar = "Vega";

LineListEntry line(double wl, double code, const std::string& ref) {
  LineListEntry e = fe1_438();
  e.wl = wl;
  e.code = code;
  e.ref = ref;
  return e;
}

// A list where lines collide: two records of 26.00 within 0.01 of 500.00 (the
// farther first), a record of another code between them, and an unreadable
// record after all of them.
std::vector<std::string> colliding_list(bool with_bad_record = true) {
  std::vector<std::string> records = {
      line_list_record(line(499.9950, 26.00, "FAR")),  line_list_record(line(500.0000, 26.01, "ION")),
      line_list_record(line(500.0010, 26.00, "NEAR")), line_list_record(fe2_492()),
      line_list_record(line(612.0000, 22.00, "TI")),
  };
  std::string bad = line_list_record(line(700.0, 22.00, "BAD"));
  bad.replace(24, 12, "  11976.2.9 ");  // E, columns 25-36
  if (with_bad_record) records.push_back(bad);
  records.push_back(line_list_record(line(700.0, 22.00, "LATE")));
  return records;
}

struct Query {
  std::string wavelength, tolerance, code;
};

// Runs a session that enters the line, answering what follows as if the line
// were found (out through the stop question) or not (the model file's name at
// once): a session that goes the other way fails on those answers. Returns
// the deck's record A, the record after the line header, if there is one.
std::optional<std::string> session_record_a(const Session& s, const Query& q, bool found, RunResult& result) {
  s.put("model.dat", "");
  const std::string answers = script({kStar, "0", "1", "1", q.wavelength, q.tolerance, "5", q.code}) +
                              (found ? script({"0", "0", "0", "0", "1"}) : script({"model.dat"}));
  result = s.run(answers);
  if (!file_exists(s.path("fort.1"))) return std::nullopt;
  const std::string deck = s.deck();
  const std::size_t header = deck.find("\nLINE");
  if (header == std::string::npos) return std::nullopt;
  const std::size_t a = deck.find('\n', header + 1) + 1;
  const std::string record = deck.substr(a, deck.find('\n', a) - a);
  if (record.rfind("END", 0) == 0) return std::nullopt;
  return record;
}

TEST(LineTools, FindAgreesWithTheSession) {
  const Query queries[] = {
      {"500.00", "0.01", "26.00"},   // both Fe I records match: the session takes the first
      {"500.001", "0", "26"},        // the nearer one alone
      {"500", "0.0001", "26.01"},    // the ion, written 26.01
      {"492.39", "0.001", "26.01"},  // not in the list: the search reads on to the end (or the bad record)
      {"612", "0.001", "22"},        // found before the bad record
      {"700", "0.001", "22"},        // after the bad record: the session stops with 64
      {"500.00", "-0.01", "26.00"},  // a negative tolerance never matches
  };
  std::set<int> statuses;
  for (const bool with_bad_record : {true, false}) {
    for (const Query& q : queries) {
      SCOPED_TRACE(q.wavelength + " " + q.tolerance + " " + q.code + (with_bad_record ? ", bad record 6" : ""));
      Session tool;
      tool.put("fort.10", lines(colliding_list(with_bad_record)));
      const RunResult found = run_tool(tool, {"find", q.wavelength, q.tolerance, q.code});
      EXPECT_EQ(tool.names(), std::set<std::string>{"fort.10"});

      Session session;
      session.put("fort.10", lines(colliding_list(with_bad_record)));
      RunResult run;
      const std::optional<std::string> record_a = session_record_a(session, q, found.exit_status == 0, run);

      ASSERT_TRUE(found.exited);
      statuses.insert(found.exit_status);
      if (found.exit_status == 0) {
        ASSERT_TRUE(record_a.has_value()) << run.err;
        // find ends with the record it says the session writes.
        const std::string out = found.out.substr(0, found.out.size() - 1);
        EXPECT_EQ(out.substr(out.rfind('\n') + 1), *record_a);
        expect_clean_end(run);
      } else if (found.exit_status == 1) {
        EXPECT_FALSE(record_a.has_value());
        expect_clean_end(run);  // the line data ended, the model spliced in
      } else {
        EXPECT_EQ(found.exit_status, 64);
        EXPECT_EQ(run.exit_status, 64);
        EXPECT_EQ(run.err, severe(64, "input conversion error, unit 10, file " + session.path("fort.10")));
        EXPECT_EQ(found.err, tool.path("fort.10") + ":6:25-36: error: E '  11976.2.9 ': a second point\n");
        EXPECT_EQ(found.out,
                  tool.path("fort.10") + ": a session stops at record 6 with error 64, before any record matches\n");
      }
    }
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 1, 64}));
}

// A negative number is an operand, wherever the options stand.
TEST(LineTools, NegativeNumbersAreOperands) {
  Session s;
  s.put("fort.10", lines(colliding_list(false)));
  const RunResult negative_code = run_tool(s, {"find", "500.00", "0.01", "-26.00"});
  EXPECT_EQ(negative_code.exit_status, 1);
  EXPECT_EQ(negative_code.out, s.path("fort.10") +
                                   ": no record of code -26.00 within 0.01 of 500.00 (6 records read); no record has "
                                   "that code\n");
  const RunResult negative_tolerance = run_tool(s, {"find", "500.00", "-0.01", "26.00", "fort.10"});
  EXPECT_EQ(negative_tolerance.exit_status, 1);
  EXPECT_EQ(negative_tolerance.err, "");
}

TEST(LineTools, FindNamesTheLineTheSessionTakes) {
  Session s;
  s.put("fort.10", lines(colliding_list()));
  const RunResult found = run_tool(s, {"find", "500.00", "0.01", "26.00"});
  EXPECT_EQ(found.exit_status, 0);
  EXPECT_EQ(found.err, s.path("fort.10") +
                           ":6: warning: 1 unreadable record from here on not listed: a session takes record 1 and "
                           "reads no further (ewdeck check names it)\n");
  // Two rows, the first marked, then what the session does.
  EXPECT_EQ(found.out.substr(found.out.find('\n') + 1, 10), "*        1");
  EXPECT_NE(found.out.find("\n         3   500.0010"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find(s.path("fort.10") + ": 2 records match; a session takes record 1"), std::string::npos);
}

TEST(LineTools, CheckReadsTheSessionsListOrTheOneNamed) {
  Session s;
  s.put("fort.10", lines(colliding_list()));
  // The diagnostics on standard error, the summary on standard output.
  const std::string diagnostics = s.path("fort.10") + ":6:25-36: error: E '  11976.2.9 ': a second point\n";
  const std::string expected = s.path("fort.10") +
                               ": 7 records, 1 unreadable, 0 warnings; a search stops with error "
                               "64 at record 6\n";
  const RunResult by_default = run_tool(s, {"check"});
  EXPECT_EQ(by_default.exit_status, 1);
  EXPECT_EQ(by_default.out, expected);
  EXPECT_EQ(by_default.err, diagnostics);

  s.env["FORT10"] = "  fort.10  ";  // the session's name rules: blanks around the name do not count
  EXPECT_EQ(run_tool(s, {"check"}).out, expected);
  s.env.erase("FORT10");

  // Options after the operand, and a file whose name looks like an option after "--".
  s.put("--help", lines({line_list_record(fe1_438())}));
  const RunResult dashed = run_tool(s, {"check", "--", "--help"});
  EXPECT_EQ(dashed.exit_status, 0);
  EXPECT_EQ(dashed.out,
            s.path("--help") + ": 1 record, 0 unreadable, 0 warnings; no search stops on an unreadable record\n");
  std::filesystem::remove(s.path("--help"));

  s.put("clean.dat", lines({line_list_record(fe1_438())}));
  const RunResult named = run_tool(s, {"check", "clean.dat"});
  EXPECT_EQ(named.exit_status, 0);
  EXPECT_EQ(named.out, s.path("clean.dat") +
                           ": 1 record, 0 unreadable, 0 warnings; no search stops on an "
                           "unreadable record\n");
  EXPECT_EQ(s.names(), (std::set<std::string>{"clean.dat", "fort.10"}));
}

TEST(LineTools, AListThatCannotBeOpenedIsTheSessionsReport) {
  Session s;
  const RunResult missing = run_tool(s, {"check"});
  EXPECT_EQ(missing.exit_status, 29);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + s.path("fort.10")));
  EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));  // no deck, no journal

  s.put("fort.10", lines({line_list_record(fe1_438())}));
  {
    const WriteLockHolder lock(s.path("fort.10"));
    const RunResult locked = run_tool(s, {"find", "438.3545", "0.001", "26"});
    EXPECT_EQ(locked.exit_status, 269 & 0xff);
    EXPECT_EQ(locked.err, os_reason(EAGAIN) + severe(269,
                                                     "Another process has this file locked for shared/exclusive "
                                                     "use, unit 10, file " +
                                                         s.path("fort.10")));
  }
  EXPECT_EQ(s.names(), std::set<std::string>{"fort.10"});

  // A list that opens but cannot be read: a directory.
  std::filesystem::create_directory(s.path("lists"));
  const RunResult unreadable = run_tool(s, {"check", "lists"});
  EXPECT_EQ(unreadable.exit_status, 39);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err, os_reason(EISDIR) + severe(39, "error during read, unit 10, file " + s.path("lists")));
}

TEST(LineTools, TheDryRunOfATable) {
  Session s;
  s.put("fort.10", lines(colliding_list()));
  s.put("night.txt",
        "# wavelength tolerance ew code\n"
        "500.00 0.01 12.5 26.00\n"
        "612 0.001 3 22\n"
        "612 0.001 3\n");
  const RunResult result = run_tool(s, {"find", "--table", "night.txt"});
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.err,
            s.path("night.txt") +
                ":4: error: 3 columns where 4 belong: wavelength, tolerance, equivalent width, species code\n");
  EXPECT_EQ(result.out,
            "   row  wavelength   tolerance          ew        code  outcome\n"
            "     2      500.00        0.01        12.5       26.00  found, record 1; 1 other record matches "
            "(0.0050 nm away; the nearest other, record 3, 0.0010 nm away: nearer)\n"
            "     3         612       0.001           3          22  found, record 5\n" +
                s.path("night.txt") +
                ": 2 lines, 2 found (1 ambiguous), 0 not found, 0 stopped by an unreadable record, 1 malformed row; "
                "a session finds every other line; correct the malformed row first\n");
  EXPECT_EQ(s.names(), (std::set<std::string>{"fort.10", "night.txt"}));

  // The option may follow the operands.
  const RunResult after = run_tool(s, {"find", "night.txt", "fort.10", "--table"});
  EXPECT_EQ(after.exit_status, result.exit_status);
  EXPECT_EQ(after.out, result.out);
  EXPECT_EQ(after.err, result.err);

  const RunResult no_table = run_tool(s, {"find", "--table", "none.txt"});
  EXPECT_EQ(no_table.exit_status, 29);
  EXPECT_EQ(no_table.err, os_reason(ENOENT) + severe(29, "file not found, unit 11, file " + s.path("none.txt")));
}

// What a table that is not a night's lines gives: the outcome of its own,
// and its bytes shown so that no terminal acts on them.
TEST(LineTools, ATableWithoutRowsOrWithControlBytes) {
  struct Case {
    std::string name;
    std::string table;
    bool list;  // a line list in the directory
    int status;
    std::string out;  // after the heading, before the summary
    std::string err;  // after the table's path
  };
  const std::string heading = "   row  wavelength   tolerance          ew        code  outcome\n";
  const Case cases[] = {
      {"empty", "", true, 3, "", ": error: no measured lines (only comments and blank lines)\n"},
      // The list is not needed to say so: a missing one is no error here.
      {"only comments", "# night 2\n\n   \t\n# 438.355 0.01 45.2 26.0\n", false, 3, "",
       ": error: no measured lines (only comments and blank lines)\n"},
      {"escape sequence", "438.355\033]0;TITLE\007 0.01 45.2 26.0\n500.00 0.01 1 26.00\n", true, 3,
       "     2      500.00        0.01           1       26.00  found, record 1; 1 other record matches "
       "(0.0050 nm away; the nearest other, record 3, 0.0010 nm away: nearer)\n",
       ":1: error: the wavelength '438.355\\x1B]0;TITLE\\x07' is not a number a session would read\n"},
      {"long word", "500.00 0.01 1 " + std::string(100, '7') + "x\n", true, 3, "",
       ":1: error: the species code '7777777777777777777777777777777777777777'... (101 characters) is not a number "
       "a session would read\n"},
      {"one column", "\x7f\n", true, 3, "",
       ":1: error: 1 column where 4 belong: wavelength, tolerance, equivalent width, species code\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    if (c.list) s.put("fort.10", lines(colliding_list(false)));
    s.put("night.txt", c.table);
    const RunResult result = run_tool(s, {"find", "--table", "night.txt"});
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, s.path("night.txt") + c.err);
    if (c.err.find("no measured lines") != std::string::npos) {
      EXPECT_EQ(result.out, "");
      continue;
    }
    ASSERT_TRUE(result.out.starts_with(heading)) << result.out;
    const std::string rows = result.out.substr(heading.size());
    EXPECT_EQ(rows.substr(0, rows.find(s.path("night.txt"))), c.out);
    EXPECT_EQ(result.out.find('\033'), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e
