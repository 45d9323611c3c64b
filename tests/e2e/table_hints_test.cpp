// What a new user trips on between a table and a deck, each said in one run:
// a match taken where a nearer record matches, a table in Angstrom without
// its units line, a code the list never holds, every problem of a table at
// once, and the errors that are not about a row (a mistyped model, no line
// list, a directory that refuses new files) named where their cause is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/examples.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"
#include "e2e/support/unprivileged.h"

namespace e2e {
namespace {

// The bundled sample's list and model; the list has two more lines of Fe I
// near 450.21 nm, records 4 (450.2093) and 5 (450.2136), the sample's
// record 4 with another wavelength.
void sample_with_close_lines(Session& s) {
  s.put("model.dat", example("model.dat"));
  const std::string list = example("lines.dat");
  std::size_t fourth = 0;
  for (int i = 0; i < 3; ++i) fourth = list.find('\n', fourth) + 1;
  const std::string record = list.substr(fourth, list.find('\n', fourth) + 1 - fourth);
  std::string close = record;
  close.replace(0, 11, "   450.2093");
  std::string closer = record;
  closer.replace(0, 11, "   450.2136");
  s.put("lines.dat", list.substr(0, fourth) + close + closer + list.substr(fourth));
}

const std::string nearer_warning =
    ":4: warning: record 4 at 4502.093 A is taken, 0.047 A away, but record 5 at 4502.136 A matches too, 0.004 A away "
    "(a session takes the first match; narrow the tolerance to take the nearer)\n";

TEST(TableHints, ANearerMatchIsSaid) {
  Session s;
  sample_with_close_lines(s);
  s.put("night.txt", "star X\nunits A mA\nprof\n4502.14 0.5 45.2 26.00\n");

  const RunResult dry = run_with(s, {"find", "--table", "night.txt", "lines.dat"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(dry.out,
            "   row      wl (A)     tol (A)     ew (mA)        code  outcome\n"
            "     4     4502.14         0.5        45.2       26.00  found, record 4; 1 other record matches "
            "(0.047 A away; the nearest other, record 5, 0.004 A away: nearer)\n" +
                s.path("night.txt") +
                ": 1 line, 1 found (1 ambiguous), 0 not found, 0 stopped by an unreadable record; a session "
                "finds every line\n");

  const RunResult built = run_with(s, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(built.exit_status, 0);
  EXPECT_EQ(built.err, s.path("night.txt") + nearer_warning);
  EXPECT_EQ(built.out, s.path("night.txt") +
                           ": 1 row built, 0 skipped, 1 row takes a record where a nearer one matches; deck " +
                           s.path("fort.1") + "\n");

  // In nm, the same row in the table's own units; a nearer match that
  // comes first is no warning, and the nearest other is named all the same.
  Session nm;
  sample_with_close_lines(nm);
  nm.put("night.txt", "star X\nprof\n450.2095 0.005 4.52 26.00\n");
  const RunResult first_nearer = run_with(nm, {"find", "--table", "night.txt", "lines.dat"});
  EXPECT_EQ(first_nearer.out.substr(first_nearer.out.find('\n') + 1,
                                    first_nearer.out.find(nm.path("night.txt")) - first_nearer.out.find('\n') - 1),
            "     3    450.2095       0.005        4.52       26.00  found, record 4; 1 other record matches "
            "(0.0002 nm away; the nearest other, record 5, 0.0041 nm away)\n");
  const RunResult quiet = run_with(nm, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(TableHints, WhyARowIsNotFound) {
  struct Case {
    std::string name;
    std::string rows;          // after "star X\nprof\n", from line 3
    std::string build_err;     // --skip-missing, each line after the table's path
    std::string dry_outcomes;  // each row's outcome in find --table
  };
  const std::string list = "lines.dat";
  const std::vector<Case> cases{
      {"Angstrom without units", "4383.55 0.1 452 26.0\n5172.68 0.05 802 12.00\n",
       ":3: warning: no record of code 26.0 within 0.1 of 4383.55 in LIST; nearest of that code: record 14 at "
       "532.4179 nm below; left out\n"
       ":4: warning: no record of code 12.00 within 0.05 of 5172.68 in LIST; nearest of that code: record 12 at "
       "517.2684 nm below; left out\n"
       ": warning: 2 rows not found lie about ten times above the list's wavelengths (438.3545-532.4179 nm): the "
       "table may be in Angstrom; add the line 'units A mA' before its rows\n",
       "not found; nearest of that code: record 14 at 532.4179 nm below\n"
       "not found; nearest of that code: record 12 at 517.2684 nm below\n"},
      {"code typo", "438.355 0.01 45.2 26.10\n438.355 0.01 45.2 2601\n",
       ":3: warning: no record of code 26.10 within 0.01 of 438.355 in LIST; no record of the list has that code; "
       "left out\n"
       ":4: warning: no record of code 2601 within 0.01 of 438.355 in LIST; no record of the list has that code; "
       "left out\n",
       "not found; no record of the list has that code\nnot found; no record of the list has that code\n"},
      {"between two records of the code", "441.0 0.01 45.2 26.00\n",
       ":3: warning: no record of code 26.00 within 0.01 of 441.0 in LIST; nearest of that code: record 2 at "
       "440.4750 nm below, record 3 at 445.9117 nm above; left out\n",
       "not found; nearest of that code: record 2 at 440.4750 nm below, record 3 at 445.9117 nm above\n"},
      {"in Angstrom, below every record of the code", "units A mA\n4000.0 0.1 45.2 26.00\n",
       ":4: warning: no record of code 26.00 within 0.1 A of 4000.0 A in LIST; nearest of that code: record 1 at "
       "4383.545 A above; left out\n",
       "not found; nearest of that code: record 1 at 4383.545 A above\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    sample_with_close_lines(s);
    s.put("night.txt", "star X\nprof\n" + c.rows);
    const auto replaced = [&](std::string text) {
      for (std::size_t at = 0; (at = text.find("LIST", at)) != std::string::npos;) text.replace(at, 4, s.path(list));
      std::string named;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at) + 1;
        named += s.path("night.txt") + text.substr(at, end - at);
        at = end;
      }
      return named;
    };
    const auto before = s.files();
    const RunResult refused = run_with(s, {"build", "night.txt", list});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(s.files(), before);

    const RunResult built = run_with(s, {"build", "--skip-missing", "night.txt", list});
    EXPECT_EQ(built.exit_status, 0);
    EXPECT_EQ(built.err, replaced(c.build_err));

    const RunResult dry = run_with(s, {"find", "--table", "night.txt", list});
    EXPECT_EQ(dry.exit_status, 1);
    std::string outcomes;
    for (std::size_t at = dry.out.find('\n') + 1; at < dry.out.size() && dry.out.compare(at, 1, "/") != 0;) {
      const std::size_t end = dry.out.find('\n', at) + 1;
      outcomes += dry.out.substr(at + 56, end - at - 56);
      at = end;
    }
    EXPECT_EQ(outcomes, c.dry_outcomes);
    // The hint is a line of its own on standard error, as in the build.
    const std::size_t hint = c.build_err.find(": warning: 2 rows");
    EXPECT_EQ(dry.err, hint == std::string::npos ? "" : s.path("night.txt") + c.build_err.substr(hint));
  }
}

// A table with a malformed row, a row not found and an ambiguous one: all of
// them in one run, then the summary; nothing written, status 3.
TEST(TableHints, EveryProblemOfATableAtOnce) {
  Session s;
  sample_with_close_lines(s);
  s.put("night.txt",
        "star X\nunits A mA\nprof\n4502.14 0.5 45.2 26.00\n4383.55 0.1 4x5 26.00\n4383.55 0.1 45 26.10\n"
        "model modle.dat\n");
  const auto before = s.files();
  const RunResult result = run_with(s, {"build", "night.txt", "lines.dat"});
  const std::string table = s.path("night.txt");
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.err, table + ":5: error: the equivalent width '4x5' is not a number a session would read\n" + table +
                            nearer_warning + table +
                            ":6: error: no record of code 26.10 within 0.1 A of 4383.55 A in " + s.path("lines.dat") +
                            "; no record of the list has that code\n" + table +
                            ":7: error: the model file 'modle.dat' does not exist\n" + table +
                            ": 1 table error, 1 row not found, 1 row takes a record where a nearer one matches; "
                            "nothing written\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(s.files(), before);

  // A list that cannot be opened is said as the session says it; the status stays 3.
  const RunResult no_list = run_with(s, {"build", "night.txt", "none.dat"});
  EXPECT_EQ(no_list.exit_status, 3);
  EXPECT_EQ(no_list.err, table + ":5: error: the equivalent width '4x5' is not a number a session would read\n" +
                             os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + s.path("none.dat")) +
                             table + ": 1 table error; nothing written\n");
  EXPECT_EQ(s.files(), before);
}

TEST(TableHints, ErrorsThatAreNotAboutARowNameTheirCause) {
  // A mistyped model: its table line first, then the session's report and status.
  Session model;
  sample_with_close_lines(model);
  model.put("night.txt", "star X\nprof\n438.355 0.01 45.2 26.0\nmodel modle.dat\n");
  const RunResult mistyped = run_with(model, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(mistyped.exit_status, 29);
  EXPECT_EQ(mistyped.err, model.path("night.txt") + ":4: error: the model file 'modle.dat' does not exist\n" +
                              os_reason(ENOENT) +
                              severe(29, "file not found, unit 3, file " + model.path("modle.dat")));

  // No list named and none by default: how to name one, then the report.
  for (const char* command : {"build", "find"}) {
    SCOPED_TRACE(command);
    const std::vector<std::string> arguments = std::string(command) == "build"
                                                   ? std::vector<std::string>{"build", "night.txt"}
                                                   : std::vector<std::string>{"find", "--table", "night.txt"};
    const RunResult no_list = run_with(model, arguments);
    EXPECT_EQ(no_list.exit_status, 29);
    EXPECT_EQ(no_list.err,
              "ewdeck: no line list named, and no fort.10 here: name the list as the LIST operand or in FORT10\n" +
                  os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + model.path("fort.10")));
    // A list named in FORT10 is the user's own: the report names it.
    Session named = Session();
    named.put("night.txt", model.get("night.txt"));
    named.env["FORT10"] = "none.dat";
    const RunResult missing = run_with(named, arguments);
    EXPECT_EQ(missing.err, os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + named.path("none.dat")));
  }
}

TEST(TableHints, ADirectoryThatRefusesNewFilesIsNamed) {
  Session s;
  sample_with_close_lines(s);
  s.put("night.txt", "star X\nprof\n438.355 0.01 45.2 26.0\nmodel model.dat\n");
  RunOptions options;
  options.env = s.env;
  options.arguments = {"build", "night.txt", "lines.dat"};
  const UnprivilegedRun unprivileged(s.dir.path());
  if (!unprivileged.cannot_run().empty()) GTEST_SKIP() << unprivileged.cannot_run();
  unprivileged.apply(options);
  const auto before = s.files();
  ASSERT_EQ(::chmod(s.dir.path().c_str(), 0555), 0);
  const RunResult result = s.run(options);
  ASSERT_EQ(::chmod(s.dir.path().c_str(), 0777), 0);
  EXPECT_EQ(result.exit_status, 9);
  EXPECT_EQ(result.err, s.dir.path() +
                            ": error: no new file can be made in this directory, where a build writes its deck and "
                            "journal\n" +
                            os_reason(EACCES) +
                            severe(9, "permission to access file denied, unit 2, file " + s.path("inplines.dat")));
  EXPECT_EQ(s.files(), before);
}

}  // namespace
}  // namespace e2e
