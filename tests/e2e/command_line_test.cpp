// The command line from outside: help, version and usage errors print their
// text, give their status and leave the working directory exactly as it was,
// even with the deck and the line list named by the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/subcommands.h"
#include "cli/usage_text.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

// A world in which a session would create the deck and the journal at once.
struct SessionWorld : Session {
  // Both names lie in the session's own directory and neither file is put there, so a command that
  // opened one for writing would leave something for the is_empty checks to find.
  SessionWorld() {
    env["FORT1"] = path("deck.txt");
    env["FORT10"] = path("lines.txt");
  }
};

// The script gives the program input to go on with: if an argument were passed over and a session
// began, it would have answers to read and could get as far as writing files.
RunResult run_with(const Session& s, std::vector<std::string> arguments) {
  RunOptions options;
  options.env = s.env;
  options.arguments = std::move(arguments);
  options.script = "0\n0\n0\n0\n0\n1\n";
  return s.run(options);
}

TEST(CommandLine, HelpAndVersionPrintAndTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // The std::string comes first because + cannot join two plain string literals.
  const std::string version = std::string("ewdeck ") + EWDECK_VERSION + "\n";
  const std::string general = ewdeck::cli::general_help();
  // Help wins over whatever stands beside it: over --version, over a FILE that does not exist, and
  // over a find with too few operands. The help subcommand and --help must give the same text for
  // check and for find.
  const std::vector<Case> cases{
      {{"--help"}, general},
      {{"-h"}, general},
      {{"help"}, general},
      {{"--version", "--help"}, general},
      {{"--version"}, version},
      {{"--version", "--"}, version},
      {{"check", "--help"}, std::string(ewdeck::cli::check_help)},
      {{"check", "lines.txt", "-h"}, std::string(ewdeck::cli::check_help)},
      {{"help", "check"}, std::string(ewdeck::cli::check_help)},
      {{"find", "438.35", "--help"}, std::string(ewdeck::cli::find_help)},
      {{"help", "find"}, std::string(ewdeck::cli::find_help)},
      {{"help", "help"}, std::string(ewdeck::cli::help_help)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // Each case gets a new directory, so a file left behind is charged to the command that made
    // it.
    const SessionWorld s;
    const RunResult result = run_with(s, c.arguments);
    expect_clean_end(result);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));
  }
}

TEST(CommandLine, UsageErrorIsOneLineOnStandardError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // The usage follows the message after a semicolon and closes with the only newline, which keeps
  // the whole report on one line. The texts for check and find are spelled out here, so a change
  // of wording in the program has to be made here too.
  const std::string usage = "; " + ewdeck::cli::top_level_usage() + "\n";
  const std::string check_usage = "; usage: ewdeck check [FILE]\n";
  const std::string find_usage =
      "; usage: ewdeck find WAVELENGTH TOLERANCE CODE [FILE] | ewdeck find --table MEASURED [FILE]\n";
  // After -- an argument is no longer an option: 'check' is then refused although it names a
  // subcommand, and -x reaches find as its CODE. A long value is quoted by its first 40 characters
  // and its length, here 100000 ones and an x, so 100001. A newline in an argument is shown as
  // \x0A, or it would break the report in two.
  const std::vector<Case> cases{
      {{"--helps"}, "ewdeck: unrecognised argument '--helps'" + usage},
      {{"-x"}, "ewdeck: unrecognised argument '-x'" + usage},
      {{""}, "ewdeck: unrecognised argument ''" + usage},
      {{"fort.1"}, "ewdeck: unrecognised argument 'fort.1'" + usage},
      {{"--", "check"}, "ewdeck: unrecognised argument 'check'" + usage},
      {{"check", "a", "b"}, "ewdeck: check takes at most one FILE" + check_usage},
      {{"check", "lines.txt", "--table"}, "ewdeck: check: unrecognised option '--table'" + check_usage},
      {{"find", "438.35", "0.01"}, "ewdeck: find takes WAVELENGTH TOLERANCE CODE and at most one FILE" + find_usage},
      {{"find", "--table"}, "ewdeck: find --table takes MEASURED and at most one FILE" + find_usage},
      {{"find", "x", "0.01", "26"}, "ewdeck: find: WAVELENGTH 'x' is not a number" + find_usage},
      {{"find", "438.35", "1,2", "26"}, "ewdeck: find: TOLERANCE '1,2' is not a number" + find_usage},
      {{"find", "438.35", "0.01", "--", "-x"}, "ewdeck: find: CODE '-x' is not a number" + find_usage},
      {{"find", std::string(100000, '1') + "x", "0.01", "26"},
       "ewdeck: find: WAVELENGTH '" + std::string(40, '1') + "'... (100001 characters) is not a number" + find_usage},
      {{"help", "build\n"}, "ewdeck: help: no subcommand 'build\\x0A'; usage: ewdeck help [SUBCOMMAND]\n"},
      {{"--version", "x"}, "ewdeck: unexpected argument 'x' with --version" + usage},
  };
  for (const Case& c : cases) {
    // The trace is the expected text, cut at 200 characters, because printing the arguments would
    // put the 100001-character one into the log.
    SCOPED_TRACE(c.err.substr(0, 200));
    const SessionWorld s;
    const RunResult result = run_with(s, c.arguments);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));
  }
}

// Output that cannot be written is said on standard error and has its own
// status, 4, which no result has; a full disk, a closed descriptor and a pipe
// nobody reads alike. The tools open nothing when their output is closed.
TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
  struct Case {
    std::vector<std::string> arguments;
    std::string how;  // full, closed or pipe
    std::string err;
  };
  // These are the system's texts for ENOSPC, EBADF and EPIPE, so each way of failing must be
  // reported with its own cause.
  const std::string full = "ewdeck: standard output: No space left on device\n";
  const std::string closed = "ewdeck: standard output: Bad file descriptor\n";
  const std::string pipe = "ewdeck: standard output: Broken pipe\n";
  // Nothing here names a list FILE, so check and find depend on the one that FORT10 names. The
  // search for wavelength 1 shows that the failed output decides the status even when the search
  // has a status of its own.
  const std::vector<Case> cases{
      {{"--help"}, "full", full},
      {{"--version"}, "full", full},
      {{"help", "find"}, "full", full},
      {{"check", "--help"}, "full", full},
      {{"--help"}, "closed", closed},
      {{"--help"}, "pipe", pipe},
      {{"help", "check"}, "pipe", pipe},
      {{"--version"}, "closed", closed},
      {{"check"}, "full", full},
      {{"check"}, "closed", closed},
      {{"check"}, "pipe", pipe},
      {{"find", "438.3545", "0.001", "26"}, "full", full},
      {{"find", "438.3545", "0.001", "26"}, "closed", closed},
      {{"find", "1", "0.001", "26"}, "full", full},  // not found: the status would be 1
      {{"find", "--table", "night.txt"}, "full", full},
  };
  for (const Case& c : cases) {
    // The same arguments come back with different outputs, so the trace needs both to tell the
    // cases apart.
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + c.how);
    const SessionWorld s;
    s.put("lines.txt", lines({line_list_record(fe1_438())}));
    s.put("night.txt", "438.3545 0.001 5 26\n");
    RunOptions options;
    options.env = s.env;
    options.arguments = c.arguments;
    options.input = ConsoleInput::dev_null;
    // Only one of the three applies to a case. A word that matches none would leave the output in
    // working order, and the check for status 4 would then fail.
    if (c.how == "full") options.output_path = "/dev/full";
    if (c.how == "closed") options.closed_streams = {1};
    if (c.how == "pipe") options.output_to_broken_pipe = true;
    const RunResult result = s.run(options);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 4);
    EXPECT_EQ(result.err, c.err);
    // The two entries are lines.txt and night.txt, put there above; a deck or a journal would make
    // it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.path()), {}), 2);
  }
}

}  // namespace
}  // namespace e2e
