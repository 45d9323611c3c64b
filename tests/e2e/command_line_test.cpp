// The command line from outside: help, version and usage errors print their
// text, give their status and leave the working directory exactly as it was,
// even with the deck and the line list named by the environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/usage_text.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

// A world in which a session would create the deck and the journal at once.
struct SessionWorld : Session {
  SessionWorld() {
    env["FORT1"] = path("deck.txt");
    env["FORT10"] = path("lines.txt");
  }
};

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
  const std::string version = std::string("ewdeck ") + EWDECK_VERSION + "\n";
  const std::vector<Case> cases{
      {{"--help"}, std::string(ewdeck::cli::help_text)},
      {{"-h"}, std::string(ewdeck::cli::help_text)},
      {{"--version"}, version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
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
  const std::string usage = "; " + std::string(ewdeck::cli::usage_line) + "\n";
  const std::vector<Case> cases{
      {{"--helps"}, "ewdeck: unrecognised argument '--helps'" + usage},
      {{"-x"}, "ewdeck: unrecognised argument '-x'" + usage},
      {{""}, "ewdeck: unrecognised argument ''" + usage},
      {{"fort.1"}, "ewdeck: unrecognised argument 'fort.1'" + usage},
      {{"check", "a", "b"}, "ewdeck: check takes at most one FILE" + usage},
      {{"find", "438.35", "0.01"}, "ewdeck: find takes WAVELENGTH TOLERANCE CODE and at most one FILE" + usage},
      {{"find", "--table"}, "ewdeck: find --table takes MEASURED and at most one FILE" + usage},
      {{"find", "x", "0.01", "26"}, "ewdeck: find: WAVELENGTH 'x' is not a number" + usage},
      {{"find", "438.35", "1,2", "26"}, "ewdeck: find: TOLERANCE '1,2' is not a number" + usage},
      {{"--version", "--help"}, "ewdeck: unexpected argument '--help' after --version" + usage},
      {{"-h", "deck\n"}, "ewdeck: unexpected argument 'deck\\x0a' after -h" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const SessionWorld s;
    const RunResult result = run_with(s, c.arguments);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));
  }
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    const SessionWorld s;
    RunOptions options;
    options.env = s.env;
    options.arguments = {argument};
    options.output_path = "/dev/full";
    const RunResult result = s.run(options);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()));
  }
}

}  // namespace
}  // namespace e2e
