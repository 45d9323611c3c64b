/*
 * Feeds word lists to parse_command_line and compares the returned Command field by field: the
 * action chosen, the options and operands sorted apart, the listing format, and the message
 * holding either a help text or a one-line usage error. The tests are mostly tables of cases, a
 * loop parsing one row after another under a trace or message that identifies it on failure.
 * Expected error texts are written out in full, so rewording a message or a synopsis in the parser
 * means changing them here too. The last test does not parse; it walks the subcommands table and
 * holds the help texts to it.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/subcommands.h"
#include "cli/usage_text.h"

namespace ewdeck::cli {
namespace {

// Taking the vector by value lets a test pass a braced list of words directly. The vector is gone
// when this returns, but the characters its views point to belong to literals or to strings of the
// calling test, so a view of a word kept in the Command stays readable.
Command parse(std::vector<std::string_view> arguments) { return parse_command_line(arguments); }

using Words = std::vector<std::string>;

TEST(CommandLine, NoArgumentsIsTheSession) {
  // "--" ends the options and leaves nothing: the plain session.
  for (const std::vector<std::string_view>& arguments : {std::vector<std::string_view>{}, {"--"}}) {
    const Command command = parse(arguments);
    // An empty command line is a valid request and no error, so the message has to stay empty as
    // well.
    EXPECT_EQ(command.action, Action::session);
    EXPECT_TRUE(command.operands.empty());
    EXPECT_TRUE(command.message.empty());
  }
}

TEST(CommandLine, Version) {
  // The first element spells out its type because a braced list inside another gives the compiler
  // nothing to deduce from; the later ones are then converted to that type. A trailing "--" and a
  // repeated --version both leave the result unchanged.
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--version"}, {"--version", "--"}, {"--version", "--version"}}) {
    const Command command = parse(arguments);
    EXPECT_EQ(command.action, Action::version);
    EXPECT_TRUE(command.operands.empty());
    EXPECT_TRUE(command.message.empty());
  }
}

// -h or --help anywhere before "--" is help: the subcommand's when the first
// argument names one, help SUBCOMMAND the same; otherwise ewdeck's own.
TEST(CommandLine, HelpAnywhere) {
  // help is the whole text expected in Command::message, which carries help as well as errors; the
  // action tells the two apart.
  struct Case {
    std::vector<std::string_view> arguments;
    std::string help;
  };
  // The general help is built by a call, while the subcommands' texts are constants, hence the
  // std::string conversions in the table below.
  const std::string general = general_help();
  // Help outranks what would otherwise be errors: "--bogus --help" and "check a b c --help" give
  // help, although the unknown option or the three operands alone would be refused. The first word
  // decides whose help it is, so "check --help" gives check's text but "--help check" the general
  // one. With help as the subcommand, "help nope -h" shows help's own text, where "help nope"
  // without -h is a usage error.
  const std::vector<Case> cases{
      {{"-h"}, general},
      {{"--help"}, general},
      {{"--version", "--help"}, general},
      {{"--help", "x"}, general},
      {{"-h", ""}, general},
      {{"fort.1", "-h"}, general},
      {{"--help", "check"}, general},  // the help came before the subcommand
      {{"--bogus", "--help"}, general},
      {{"check", "--help"}, std::string(check_help)},
      {{"check", "lines.dat", "-h"}, std::string(check_help)},
      {{"check", "a", "b", "c", "--help"}, std::string(check_help)},  // before the count of operands
      {{"check", "--bogus", "--help"}, std::string(check_help)},
      {{"find", "-h"}, std::string(find_help)},
      {{"find", "438.35", "0.01", "--help", "26"}, std::string(find_help)},
      {{"find", "--table", "--help"}, std::string(find_help)},
      {{"help"}, general},
      {{"help", "check"}, std::string(check_help)},
      {{"help", "find"}, std::string(find_help)},
      {{"help", "help"}, std::string(help_help)},
      {{"help", "--help"}, std::string(help_help)},
      {{"help", "nope", "-h"}, std::string(help_help)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, Action::help);
    EXPECT_EQ(command.message, c.help);
  }
}

// The line-list subcommands take their operands as words, options sorted out
// wherever they stand; only the number of operands is checked here.
TEST(CommandLine, SubcommandsHandOverOptionsAndOperands) {
  // options and operands are compared as whole lists, so both order and duplicates count.
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    Words options;
    Words operands;
  };
  // A leading '-' does not by itself make an option: "-" alone is an operand, and find accepts
  // "-0.001", "-.5", "-Inf" and "-1e3" as numbers, while the usage-error test has it refuse "-x"
  // and "--26". The first "--" ends the options and is dropped; what follows is operands, even a
  // second "--". A repeated --table is recorded once, so "find night.txt --table --table" has one
  // option and one operand.
  const std::vector<Case> cases{
      {{"check"}, Action::check, {}, {}},
      {{"check", "lines.dat"}, Action::check, {}, {"lines.dat"}},
      {{"check", "-"}, Action::check, {}, {"-"}},
      {{"check", "--", "--help"}, Action::check, {}, {"--help"}},  // a file named --help
      {{"check", "--", "-x"}, Action::check, {}, {"-x"}},
      {{"check", "--", "--"}, Action::check, {}, {"--"}},
      {{"find", "438.3545", "-0.001", "26"}, Action::find, {}, {"438.3545", "-0.001", "26"}},
      {{"find", "438.3545", "0.001", "-26.01", "lines.dat"},
       Action::find,
       {},
       {"438.3545", "0.001", "-26.01", "lines.dat"}},
      {{"find", "-.5", "-Inf", "-1e3"}, Action::find, {}, {"-.5", "-Inf", "-1e3"}},
      {{"find", "--table", "night.txt"}, Action::find, {"--table"}, {"night.txt"}},
      {{"find", "--table", "night.txt", "lines.dat"}, Action::find, {"--table"}, {"night.txt", "lines.dat"}},
      {{"find", "night.txt", "lines.dat", "--table"}, Action::find, {"--table"}, {"night.txt", "lines.dat"}},
      {{"find", "night.txt", "--table", "--table"}, Action::find, {"--table"}, {"night.txt"}},
      {{"find", "--", "--table", "0.01", "26"}, Action::find, {}, {"--table", "0.01", "26"}},
      {{"find", "--table", "--", "--night.txt"}, Action::find, {"--table"}, {"--night.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.options, c.options);
    EXPECT_EQ(command.operands, c.operands);
    // A word that is not a plausible number or file still passes here with no message, since the
    // parser counts operands and does not read them.
    EXPECT_TRUE(command.message.empty());
  }
  // The option is found after the operand too, and three plain operands do not set it.
  EXPECT_TRUE(parse({"find", "a", "--table"}).has("--table"));
  EXPECT_FALSE(parse({"find", "1", "2", "3"}).has("--table"));
}

// The table subcommands: their operands as words, --skip-missing anywhere,
// -o DECK in each of its spellings, the last one given winning.
TEST(CommandLine, BuildAndAnswersHandOverTheirOperands) {
  // skip_missing and deck are what has() and value() should report, so this table checks those
  // accessors rather than the raw options list.
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::vector<std::string> operands;
    bool skip_missing;
    // No value means the option was not given, which differs from an empty one: "--output="
    // expects "" and a command line without the option expects nullopt.
    std::optional<std::string_view> deck;
  };
  // The deck's name can be a separate word, joined to -o, or joined to --output with '='. A
  // separate word is taken blindly, so in "-o -- night.txt" the "--" is the deck's name and does
  // not end the options; night.txt is then the one operand. After a real "--", as in "-- -o a",
  // both words are operands and no deck is set.
  const std::vector<Case> cases{
      {{"build", "night.txt"}, Action::build, {"night.txt"}, false, {}},
      {{"build", "night.txt", "lines.dat"}, Action::build, {"night.txt", "lines.dat"}, false, {}},
      {{"build", "--skip-missing", "night.txt"}, Action::build, {"night.txt"}, true, {}},
      {{"build", "night.txt", "lines.dat", "--skip-missing"}, Action::build, {"night.txt", "lines.dat"}, true, {}},
      {{"build", "--", "--skip-missing"}, Action::build, {"--skip-missing"}, false, {}},
      {{"build", "-o", "a.deck", "night.txt"}, Action::build, {"night.txt"}, false, "a.deck"},
      {{"build", "night.txt", "--output", "a.deck"}, Action::build, {"night.txt"}, false, "a.deck"},
      {{"build", "--output=a.deck", "night.txt"}, Action::build, {"night.txt"}, false, "a.deck"},
      {{"build", "-oa.deck", "night.txt"}, Action::build, {"night.txt"}, false, "a.deck"},
      {{"build", "--output=", "night.txt"}, Action::build, {"night.txt"}, false, ""},
      {{"build", "-o", "-x", "night.txt"}, Action::build, {"night.txt"}, false, "-x"},  // the next word, whatever it is
      {{"build", "-o", "--", "night.txt"}, Action::build, {"night.txt"}, false, "--"},
      {{"build", "-o", "a", "--output", "b", "night.txt"}, Action::build, {"night.txt"}, false, "b"},
      {{"build", "-o", "a", "--skip-missing", "t", "l"}, Action::build, {"t", "l"}, true, "a"},
      {{"build", "--", "-o", "a"}, Action::build, {"-o", "a"}, false, {}},
      {{"answers", "night.txt"}, Action::answers, {"night.txt"}, false, {}},
      {{"answers", "night.txt", "lines.dat"}, Action::answers, {"night.txt", "lines.dat"}, false, {}},
      {{"answers", "--skip-missing", "night.txt"}, Action::answers, {"night.txt"}, true, {}},
      {{"answers", "night.txt", "lines.dat", "--skip-missing"}, Action::answers, {"night.txt", "lines.dat"}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.operands, c.operands);
    EXPECT_EQ(command.has("--skip-missing"), c.skip_missing);
    // The value is asked for under the long name whichever spelling was given, so -o has to be
    // stored as --output.
    EXPECT_EQ(command.value("--output"), c.deck);
  }
  // A wrong number of operands names the subcommand without a colon and lists what it takes; a bad
  // option, as in the rows using build_usage, puts "build: " before the complaint.
  const std::string build =
      "ewdeck: build takes TABLE and at most one LIST; usage: ewdeck build [--skip-missing] [-o DECK] TABLE [LIST]";
  const std::string answers =
      "ewdeck: answers takes TABLE and at most one LIST; usage: ewdeck answers [--skip-missing] TABLE [LIST]";
  const std::string build_usage = "; usage: ewdeck build [--skip-missing] [-o DECK] TABLE [LIST]";
  // Options and their values do not count as operands: "build -o a" has none left for TABLE, and
  // "build --skip-missing a b c" is refused for its three names, not for the flag. "--out" is
  // refused as unknown, so a long option cannot be shortened to a prefix. -o belongs to build, and
  // answers rejects it.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> wrong{
      {{"build"}, build},
      {{"build", "--skip-missing"}, build},
      {{"build", "a", "b", "c"}, build},
      {{"build", "--skip-missing", "a", "b", "c"}, build},
      {{"build", "-o", "a"}, build},  // the deck's name is no TABLE
      {{"build", "night.txt", "-o"}, "ewdeck: build: option '-o' needs DECK" + build_usage},
      {{"build", "night.txt", "--output"}, "ewdeck: build: option '--output' needs DECK" + build_usage},
      {{"build", "--out", "a", "night.txt"}, "ewdeck: build: unrecognised option '--out'" + build_usage},
      {{"answers"}, answers},
      {{"answers", "--skip-missing"}, answers},
      {{"answers", "a", "b", "c"}, answers},
      {{"answers", "-o", "a", "b"},
       "ewdeck: answers: unrecognised option '-o'; usage: ewdeck answers [--skip-missing] TABLE [LIST]"},
  };
  for (const auto& [arguments, message] : wrong) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Command command = parse(arguments);
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.message, message);
  }
}

// Everything else is a usage error, with the offending word named on one line.
TEST(CommandLine, UsageErrors) {
  // message is compared whole, so which of several faults is reported is part of what the table
  // fixes.
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // Errors before a subcommand is recognised end with the top-level usage line; once one is known,
  // the shorter usage of that subcommand is shown instead.
  const std::string usage = "; " + top_level_usage();
  const std::string check_usage = "; usage: ewdeck check [FILE]";
  const std::string find_usage =
      "; usage: ewdeck find WAVELENGTH TOLERANCE CODE [FILE] | ewdeck find --table MEASURED [FILE]";
  const std::string help_usage = "; usage: ewdeck help [SUBCOMMAND]";
  // The table keeps a view of this string, so it must be declared before the table and live as
  // long. Of its 100000 characters the message shows the first 40, then "..." and the full length.
  const std::string long_word(100000, '7');
  // Bytes outside printable ASCII are shown as \x and two upper-case hex digits: a newline becomes
  // \x0A, and an e-acute in UTF-8 becomes \xC3\xA9, one escape per byte. An unknown option is
  // reported before the operand count, and the first one wins: "check -x -y a b" names -x. After
  // "--" a word is no longer a subcommand, so "-- check" is an unrecognised argument. With
  // --table, find takes one or two operands, so three are too many.
  const std::vector<Case> cases{
      {{"--helpx"}, "ewdeck: unrecognised argument '--helpx'" + usage},
      {{"-help"}, "ewdeck: unrecognised argument '-help'" + usage},
      {{"--HELP"}, "ewdeck: unrecognised argument '--HELP'" + usage},
      {{"-V"}, "ewdeck: unrecognised argument '-V'" + usage},
      {{"--table"}, "ewdeck: unrecognised argument '--table'" + usage},
      {{""}, "ewdeck: unrecognised argument ''" + usage},
      {{"fort.1"}, "ewdeck: unrecognised argument 'fort.1'" + usage},
      {{"--", "check"}, "ewdeck: unrecognised argument 'check'" + usage},
      {{"--", "--help"}, "ewdeck: unrecognised argument '--help'" + usage},
      {{"-26.01"}, "ewdeck: unrecognised argument '-26.01'" + usage},
      {{"--version", "x"}, "ewdeck: unexpected argument 'x' with --version" + usage},
      {{"x", "--version"}, "ewdeck: unexpected argument 'x' with --version" + usage},
      {{"a\nb\x1f\x7f"}, "ewdeck: unrecognised argument 'a\\x0Ab\\x1F\\x7F'" + usage},
      {{"\xc3\xa9t\xc3\xa9"}, "ewdeck: unrecognised argument '\\xC3\\xA9t\\xC3\\xA9'" + usage},
      {{long_word}, "ewdeck: unrecognised argument '" + std::string(40, '7') + "'... (100000 characters)" + usage},
      {{"check", "a", "b"}, "ewdeck: check takes at most one FILE" + check_usage},
      {{"check", "--bogus"}, "ewdeck: check: unrecognised option '--bogus'" + check_usage},
      {{"check", "lines.dat", "--table"}, "ewdeck: check: unrecognised option '--table'" + check_usage},
      {{"check", "--version"}, "ewdeck: check: unrecognised option '--version'" + check_usage},
      {{"check", "-x", "-y", "a", "b"}, "ewdeck: check: unrecognised option '-x'" + check_usage},
      {{"find"}, "ewdeck: find takes WAVELENGTH TOLERANCE CODE and at most one FILE" + find_usage},
      {{"find", "1", "2"}, "ewdeck: find takes WAVELENGTH TOLERANCE CODE and at most one FILE" + find_usage},
      {{"find", "1", "2", "3", "4", "5"},
       "ewdeck: find takes WAVELENGTH TOLERANCE CODE and at most one FILE" + find_usage},
      {{"find", "--table"}, "ewdeck: find --table takes MEASURED and at most one FILE" + find_usage},
      {{"find", "a", "b", "c", "--table"}, "ewdeck: find --table takes MEASURED and at most one FILE" + find_usage},
      {{"find", "438.35", "0.01", "-x"}, "ewdeck: find: unrecognised option '-x'" + find_usage},
      {{"find", "438.35", "0.01", "--26"}, "ewdeck: find: unrecognised option '--26'" + find_usage},
      {{"help", "nope"}, "ewdeck: help: no subcommand 'nope'" + help_usage},
      {{"help", "--version"}, "ewdeck: help: unrecognised option '--version'" + help_usage},
      {{"help", "check", "find"}, "ewdeck: help takes at most one SUBCOMMAND" + help_usage},
  };
  for (const Case& c : cases) {
    // The trace is cut to 200 characters to keep failure output short; substr from 0 accepts
    // shorter messages as well.
    SCOPED_TRACE(c.message.substr(0, 200));
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.message, c.message);
    // This matters for the row whose word contains a newline: printed raw, it would split the
    // error over two lines.
    EXPECT_EQ(command.message.find('\n'), std::string::npos);
  }
}

// --format is read once here: its value chosen, the last one winning, an
// unknown one or a missing one a usage error of the subcommand.
TEST(CommandLine, ListingFormat) {
  using tools::ListingFormat;
  // format is a plain enum value and not optional, so leaving --format out must give a definite
  // result, namely text.
  struct Case {
    std::vector<std::string_view> arguments;
    ListingFormat format;
    Words operands;
  };
  // In "--format json --format text" the later value replaces the earlier one. The option also
  // combines with --table and may follow the operands.
  const std::vector<Case> cases{
      {{"check"}, ListingFormat::text, {}},
      {{"check", "--format", "csv", "lines.dat"}, ListingFormat::csv, {"lines.dat"}},
      {{"check", "lines.dat", "--format=json"}, ListingFormat::json, {"lines.dat"}},
      {{"check", "--format", "json", "--format", "text"}, ListingFormat::text, {}},
      {{"find", "438.35", "0.01", "26", "--format", "csv"}, ListingFormat::csv, {"438.35", "0.01", "26"}},
      {{"find", "--table", "--format=json", "night.txt"}, ListingFormat::json, {"night.txt"}},
      {{"journal", "--format", "csv"}, ListingFormat::csv, {}},
      // The word after --format is its value whatever it reads as.
      {{"check", "--format", "csv", "--", "--format"}, ListingFormat::csv, {"--format"}},
  };
  for (const Case& c : cases) {
    const Command command = parse(c.arguments);
    SCOPED_TRACE(c.arguments.size());
    // The expected action is worked out from the first word, so a row added for another subcommand
    // needs a branch here; otherwise it would be expected to be journal.
    EXPECT_EQ(command.action, c.arguments.front() == "check"  ? Action::check
                              : c.arguments.front() == "find" ? Action::find
                                                              : Action::journal);
    EXPECT_EQ(command.format, c.format);
    EXPECT_EQ(command.operands, c.operands);
  }

  struct ErrorCase {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // "--format=" gives an empty value, which is reported as unknown, while a final "--format" with
  // no word after it is reported as missing. Matching is case-sensitive, so CSV is refused. With
  // "--format csv --format x\n" the earlier good value does not help, and the newline is escaped
  // in the message.
  const std::vector<ErrorCase> errors{
      {{"check", "--format", "xml"},
       "ewdeck: check: --format 'xml' is not text, csv or json; usage: ewdeck check [FILE]"},
      {{"check", "--format=CSV"}, "ewdeck: check: --format 'CSV' is not text, csv or json; usage: ewdeck check [FILE]"},
      {{"journal", "--format="}, "ewdeck: journal: --format '' is not text, csv or json; usage: ewdeck journal [FILE]"},
      {{"check", "--format", "csv", "--format", "x\n"},
       "ewdeck: check: --format 'x\\x0A' is not text, csv or json; usage: ewdeck check [FILE]"},
      {{"journal", "--format"},
       "ewdeck: journal: option '--format' needs text, csv or json; usage: ewdeck journal [FILE]"},
      {{"build", "--format", "csv", "night.txt"},
       "ewdeck: build: unrecognised option '--format'; usage: ewdeck build [--skip-missing] [-o DECK] TABLE [LIST]"},
  };
  for (const ErrorCase& c : errors) {
    const Command command = parse(c.arguments);
    EXPECT_EQ(command.action, Action::usage_error) << c.message;
    EXPECT_EQ(command.message, c.message);
  }
}

// deck hands over its view (--table, or the plot's file), its listing's
// format and at most one deck; the plot's file is the next word whatever it is.
TEST(CommandLine, DeckHandsOverItsViewAndDeck) {
  // table and plot are separate fields because a plot file may itself be called --table; the row
  // for that expects table false and plot "--table".
  struct Case {
    std::vector<std::string_view> arguments;
    bool table;
    std::optional<std::string_view> plot;
    tools::ListingFormat format;
    Words operands;
  };
  // Having no operand is valid in all these forms, so the parser leaves the choice of a deck to
  // its caller.
  const std::vector<Case> cases{
      {{"deck"}, false, std::nullopt, tools::ListingFormat::text, {}},
      {{"deck", "old.deck"}, false, std::nullopt, tools::ListingFormat::text, {"old.deck"}},
      {{"deck", "old.deck", "--table"}, true, std::nullopt, tools::ListingFormat::text, {"old.deck"}},
      {{"deck", "--plot", "lines.svg", "old.deck"}, false, "lines.svg", tools::ListingFormat::text, {"old.deck"}},
      {{"deck", "--plot=-x.svg"}, false, "-x.svg", tools::ListingFormat::text, {}},
      {{"deck", "--plot", "--table"}, false, "--table", tools::ListingFormat::text, {}},
      {{"deck", "--format", "json"}, false, std::nullopt, tools::ListingFormat::json, {}},
  };
  for (const Case& c : cases) {
    const Command command = parse(c.arguments);
    // The last word serves as the trace; back() requires that no row has an empty argument list.
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(command.action, Action::deck);
    EXPECT_EQ(command.has("--table"), c.table);
    EXPECT_EQ(command.value("--plot"), c.plot);
    EXPECT_EQ(command.format, c.format);
    EXPECT_EQ(command.operands, c.operands);
  }
  // The synopsis forms are joined by " | " on one line here, where the help text gives them one
  // per line.
  constexpr std::string_view usage =
      "usage: ewdeck deck [DECK] | ewdeck deck --table [DECK] | ewdeck deck --plot FILE [DECK]";
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> errors{
      {{"deck", "a", "b"}, "ewdeck: deck takes at most one DECK; " + std::string(usage)},
      {{"deck", "--plot"}, "ewdeck: deck: option '--plot' needs FILE; " + std::string(usage)},
      {{"deck", "--frob"}, "ewdeck: deck: unrecognised option '--frob'; " + std::string(usage)},
  };
  for (const auto& [arguments, message] : errors) {
    const Command command = parse(arguments);
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.message, message);
  }
}

// The texts are made from the table: every form of every subcommand is in the
// general help and in the top-level usage line, every help fits a terminal
// and begins with the forms the parser takes.
TEST(CommandLine, HelpTextsFollowTheTable) {
  const std::string general = general_help();
  // Subcommands added to the table are checked without a change here, apart from the 80-column
  // check below, which names its texts.
  for (const Subcommand& subcommand : subcommands) {
    SCOPED_TRACE(subcommand.name);
    // The synopsis holds one form per line, so getline yields the forms one at a time.
    std::istringstream forms{std::string(subcommand.synopsis)};
    std::string form;
    std::string expected_start;
    while (std::getline(forms, form)) {
      // The seven spaces are the width of "usage: ", which lines the forms up under the first one.
      // The newlines on both sides make the form fill its line, so a longer one that merely begins
      // the same does not match.
      EXPECT_NE(general.find("\n       ewdeck " + form + '\n'), std::string::npos) << form;
      // The first form gets "usage: ", later ones the matching indent. For two forms A and B this
      // builds "usage: ewdeck A", a newline, then "ewdeck B" indented by seven.
      expected_start += (expected_start.empty() ? "usage: ewdeck " : "       ewdeck ") + form + '\n';
    }
    // The added newline demands a blank line right after the last form, so a help text listing an
    // extra form fails.
    EXPECT_TRUE(std::string_view(subcommand.help).starts_with(expected_start + '\n')) << subcommand.help;
    EXPECT_NE(general.find("\n  " + std::string(subcommand.name) + ' '), std::string::npos);
    EXPECT_NE(top_level_usage().find(std::string(subcommand.name)), std::string::npos);
    EXPECT_TRUE(std::string_view(subcommand.help).ends_with('\n'));
    // Three newlines in a row would be two blank lines together.
    EXPECT_EQ(subcommand.help.find("\n\n\n"), std::string_view::npos);
    EXPECT_FALSE(subcommand.forms.empty());
    // back() needs a non-empty list, which the line above checks without stopping the test. A form
    // with an option applies when that option is given, so the plain one stands last as the
    // fallback.
    EXPECT_TRUE(subcommand.forms.back().option.empty()) << "the last form is the plain one";
  }
  // size() counts bytes, which equals columns as long as the texts are ASCII.
  for (const std::string& text : {general, std::string(check_help), std::string(find_help), std::string(help_help)}) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80U) << line;
  }
  EXPECT_TRUE(general.starts_with("usage: ewdeck [-h | --help | --version]\n"));
}

}  // namespace
}  // namespace ewdeck::cli
