/*
 * Checks parse_command_line on small tables of word lists, comparing the action, the operands and
 * the error message of the Command it returns. The rows expect options to stay among the operands
 * in the order typed, and usage errors to end with the one shared usage_line. Accepted and refused
 * command lines are kept in separate tables, so a change in what a subcommand takes usually
 * touches both.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/usage_text.h"

namespace ewdeck::cli {
namespace {

// A vector parameter lets the tests write the words as a braced list, even a single one as in
// parse({c.argument}).
Command parse(std::vector<std::string_view> arguments) { return parse_command_line(arguments); }

TEST(CommandLine, NoArgumentsIsTheSession) {
  // The empty braces make an empty vector, so this is a command line with no words at all.
  const Command command = parse({});
  EXPECT_EQ(command.action, Action::session);
  EXPECT_TRUE(command.operands.empty());
  EXPECT_TRUE(command.message.empty());
}

// Both help spellings must give the same action, and the message stays empty: the action alone
// tells the caller to print something.
TEST(CommandLine, HelpAndVersionAlone) {
  struct Case {
    std::string_view argument;
    Action action;
  };
  for (const Case& c : {Case{"-h", Action::help}, Case{"--help", Action::help}, Case{"--version", Action::version}}) {
    SCOPED_TRACE(c.argument);
    const Command command = parse({c.argument});
    EXPECT_EQ(command.action, c.action);
    EXPECT_TRUE(command.operands.empty());
    EXPECT_TRUE(command.message.empty());
  }
}

// The line-list subcommands take their operands as words; only their number is checked here.
TEST(CommandLine, CheckAndFindHandOverTheirOperands) {
  // No operands are listed per row, because the loop derives them from the arguments.
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
  };
  // find takes three words and an optional file, or --table with one name and an optional file.
  const std::vector<Case> cases{
      {{"check"}, Action::check},
      {{"check", "lines.dat"}, Action::check},
      {{"find", "438.3545", "-0.001", "26"}, Action::find},
      {{"find", "438.3545", "0.001", "26", "lines.dat"}, Action::find},
      {{"find", "--table", "night.txt"}, Action::find},
      {{"find", "--table", "night.txt", "lines.dat"}, Action::find},
  };
  for (const Case& c : cases) {
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    // All words after the subcommand are expected unchanged, --table included: "find --table
    // night.txt" gives the operands "--table" and "night.txt". Skipping the first word with
    // begin() + 1 requires a non-empty row.
    EXPECT_EQ(command.operands, std::vector<std::string>(c.arguments.begin() + 1, c.arguments.end()));
    EXPECT_TRUE(command.message.empty());
  }
  // These fall just outside the accepted counts: find with two or five words, and --table with
  // none or three names after it. Only the action is checked, not the wording.
  for (const std::vector<std::string_view>& wrong : {std::vector<std::string_view>{"check", "a", "b"},
                                                     {"find"},
                                                     {"find", "1", "2"},
                                                     {"find", "1", "2", "3", "4", "5"},
                                                     {"find", "--table"},
                                                     {"find", "--table", "a", "b", "c"}}) {
    // The word count is printed on failure to help tell the rows apart.
    EXPECT_EQ(parse(wrong).action, Action::usage_error) << wrong.size();
  }
}

// The table subcommands: their operands as words, --skip-missing only first.
TEST(CommandLine, BuildAndAnswersHandOverTheirOperands) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
  };
  // --skip-missing is handed on as the first operand, so whoever reads the operands has to look
  // for it before taking TABLE.
  const std::vector<Case> cases{
      {{"build", "night.txt"}, Action::build},
      {{"build", "night.txt", "lines.dat"}, Action::build},
      {{"build", "--skip-missing", "night.txt"}, Action::build},
      {{"build", "--skip-missing", "night.txt", "lines.dat"}, Action::build},
      {{"answers", "night.txt"}, Action::answers},
  };
  for (const Case& c : cases) {
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.operands, std::vector<std::string>(c.arguments.begin() + 1, c.arguments.end()));
  }
  const std::string usage = "; " + std::string(usage_line);
  const std::string build = "ewdeck: build takes [--skip-missing] TABLE and at most one LIST" + usage;
  const std::string answers = "ewdeck: answers takes one TABLE" + usage;
  // The flag does not count towards the names: "build --skip-missing" still lacks its TABLE, and
  // "build --skip-missing a b c" has one name too many although "build --skip-missing night.txt
  // lines.dat" passes. answers takes exactly one TABLE, so two names are already refused.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> wrong{
      {{"build"}, build},
      {{"build", "--skip-missing"}, build},
      {{"build", "a", "b", "c"}, build},
      {{"build", "--skip-missing", "a", "b", "c"}, build},
      {{"answers"}, answers},
      {{"answers", "a", "b"}, answers},
  };
  for (const auto& [arguments, message] : wrong) {
    const Command command = parse(arguments);
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.message, message);
  }
}

// Everything else is a usage error, with the offending word named on one line.
TEST(CommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // One usage line serves all errors, whatever the subcommand.
  const std::string usage = "; " + std::string(usage_line);
  // After a lone option such as --version the next word is the one reported, even if it is --help,
  // and the message repeats the option as typed, -h or --help. Control characters appear as \x and
  // two lower-case hex digits, so a newline reads \x0a, while the UTF-8 bytes of an accented
  // letter go through unchanged. An empty word is still named, as ''.
  const std::vector<Case> cases{
      {{"--helpx"}, "ewdeck: unrecognised argument '--helpx'" + usage},
      {{"-help"}, "ewdeck: unrecognised argument '-help'" + usage},
      {{"--HELP"}, "ewdeck: unrecognised argument '--HELP'" + usage},
      {{"-V"}, "ewdeck: unrecognised argument '-V'" + usage},
      {{"--"}, "ewdeck: unrecognised argument '--'" + usage},
      {{""}, "ewdeck: unrecognised argument ''" + usage},
      {{"fort.1"}, "ewdeck: unrecognised argument 'fort.1'" + usage},
      {{"--help", "x"}, "ewdeck: unexpected argument 'x' after --help" + usage},
      {{"--version", "--help"}, "ewdeck: unexpected argument '--help' after --version" + usage},
      {{"-h", ""}, "ewdeck: unexpected argument '' after -h" + usage},
      {{"a\nb\x1f\x7f"}, "ewdeck: unrecognised argument 'a\\x0ab\\x1f\\x7f'" + usage},
      {{"\xc3\xa9t\xc3\xa9"}, "ewdeck: unrecognised argument '\xc3\xa9t\xc3\xa9'" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.message, c.message);
    // The row with a newline in its word depends on the escaping to pass this.
    EXPECT_EQ(command.message.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace ewdeck::cli
