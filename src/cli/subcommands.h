// Every subcommand of the command line, one row each: its name, its options,
// how many operands it takes, its texts. The parser, the usage lines and the
// general help are all read from this table, so a new subcommand is one more
// row here and one more case where main hands the command over.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/usage_text.h"

namespace ewdeck::cli {

// How many operands one form of a subcommand takes. A form is chosen by an
// option (find --table), or is the plain form (no option).
struct OperandForm {
  std::string_view option;  // empty for the plain form
  std::size_t fewest = 0;
  std::size_t most = 0;
  std::string_view wrong_count;  // the usage error when the count is outside them
};

// An option that takes a value: --output DECK, --output=DECK, -o DECK, -oDECK.
struct ValueOption {
  std::string_view name;        // the long name, under which the value is handed over
  std::string_view short_name;  // empty: none
  std::string_view value;       // what the value is, as the usage lines name it
};

struct Subcommand {
  std::string_view name;
  Action action;
  std::span<const std::string_view> options;        // the options it accepts besides -h and --help
  std::span<const OperandForm> forms;               // the first form whose option is given, else the plain one
  std::string_view synopsis;                        // its forms without "ewdeck ", one a line
  std::string_view summary;                         // for the general help, lines of at most 62 columns
  std::string_view help;                            // its own help
  std::span<const ValueOption> value_options = {};  // the options it accepts that take a value
};

inline constexpr std::array<std::string_view, 0> no_options{};
inline constexpr std::array check_forms{OperandForm{"", 0, 1, "check takes at most one FILE"}};
inline constexpr std::array find_options{std::string_view{"--table"}};
inline constexpr std::array find_forms{
    OperandForm{"--table", 1, 2, "find --table takes MEASURED and at most one FILE"},
    OperandForm{"", 3, 4, "find takes WAVELENGTH TOLERANCE CODE and at most one FILE"},
};
// The options of a table's layout and of what a table in another layout
// than the own format cannot say: find --table takes those of its rows, build
// and answers every one.
inline constexpr ValueOption layout_value_option{"--layout", "", "own|csv|tsv|fixed10"};
inline constexpr ValueOption units_value_option{"--units", "", "A,mA|nm,pm"};
inline constexpr ValueOption tolerance_value_option{"--tolerance", "", "T"};
inline constexpr ValueOption star_value_option{"--star", "", "NAME"};
// --format of the subcommands that print a listing: the text table, or its rows as data.
inline constexpr std::string_view format_option = "--format";
inline constexpr ValueOption format_value_option{format_option, "", "text, csv or json"};
inline constexpr std::array find_value_options{format_value_option, layout_value_option, units_value_option,
                                               tolerance_value_option, star_value_option};
inline constexpr std::array journal_forms{OperandForm{"", 0, 1, "journal takes at most one FILE"}};
inline constexpr std::array build_options{std::string_view{"--skip-missing"}};
// Every option of a table read for a deck: build and answers take this one
// list, so that the two never disagree on what a table may be told.
inline constexpr std::array table_value_options{layout_value_option,
                                                units_value_option,
                                                tolerance_value_option,
                                                star_value_option,
                                                ValueOption{"--section", "", "prof|aver"},
                                                ValueOption{"--vtur", "", "V1[,V2[,V3]]"},
                                                ValueOption{"--curv", "", "NABLOG,MINLOG,DABLOG"},
                                                ValueOption{"--model", "", "FILE"}};

// The lists given in order, one after another, as one list.
template <typename Option, std::size_t... Counts>
constexpr std::array<Option, (Counts + ...)> joined(const std::array<Option, Counts>&... lists) {
  std::array<Option, (Counts + ...)> all{};
  std::size_t at = 0;
  ((std::ranges::copy(lists, all.begin() + static_cast<std::ptrdiff_t>(at)), at += Counts), ...);
  return all;
}

inline constexpr std::array build_value_options =
    joined(std::array{ValueOption{"--output", "-o", "DECK"}}, table_value_options,
           std::array{ValueOption{"--each-star", "", "DIR"}});
inline constexpr std::array build_forms{OperandForm{"", 1, 2, "build takes TABLE and at most one LIST"}};
inline constexpr std::array answers_options{std::string_view{"--skip-missing"}};
inline constexpr const auto& answers_value_options = table_value_options;
inline constexpr std::array answers_forms{OperandForm{"", 1, 2, "answers takes TABLE and at most one LIST"}};
inline constexpr std::array listing_value_options{format_value_option};
inline constexpr std::array deck_options{std::string_view{"--table"}};
inline constexpr std::array deck_value_options{ValueOption{"--plot", "", "FILE"}, format_value_option};
inline constexpr std::array deck_forms{OperandForm{"", 0, 1, "deck takes at most one DECK"}};
inline constexpr std::array convert_value_options{ValueOption{"--output", "-o", "LIST"}};
inline constexpr std::array convert_forms{
    OperandForm{"", 1, std::size_t{1} << 20, "convert takes at least one EXTRACT"}};
inline constexpr std::array help_forms{OperandForm{"", 0, 1, "help takes at most one SUBCOMMAND"}};

inline constexpr std::array subcommands{
    Subcommand{"check", Action::check, no_options, check_forms, "check [FILE]", check_summary, check_help,
               listing_value_options},
    Subcommand{"find", Action::find, find_options, find_forms,
               "find WAVELENGTH TOLERANCE CODE [FILE]\nfind --table MEASURED [FILE]", find_summary, find_help,
               find_value_options},
    Subcommand{"build", Action::build, build_options, build_forms, "build [--skip-missing] [-o DECK] TABLE [LIST]",
               build_summary, build_help, build_value_options},
    Subcommand{"answers", Action::answers, answers_options, answers_forms, "answers [--skip-missing] TABLE [LIST]",
               answers_summary, answers_help, answers_value_options},
    Subcommand{"journal", Action::journal, no_options, journal_forms, "journal [FILE]", journal_summary, journal_help,
               listing_value_options},
    Subcommand{"deck", Action::deck, deck_options, deck_forms,
               "deck [DECK]\ndeck --table [DECK]\ndeck --plot FILE [DECK]", deck_summary, deck_help,
               deck_value_options},
    Subcommand{"convert", Action::convert, no_options, convert_forms, "convert [-o LIST] EXTRACT...", convert_summary,
               convert_help, convert_value_options},
    Subcommand{"help", Action::help, no_options, help_forms, "help [SUBCOMMAND]", help_summary, help_help},
};

inline const Subcommand* find_subcommand(std::string_view name) noexcept {
  for (const Subcommand& subcommand : subcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

// The usage line of a usage error at the top level, without its line feed.
inline std::string top_level_usage() {
  std::string line = "usage: ewdeck [-h | --help | --version | SUBCOMMAND ...]; subcommands:";
  for (const Subcommand& subcommand : subcommands) {
    line += line.back() == ':' ? " " : ", ";
    line += subcommand.name;
  }
  return line;
}

// The usage line of a usage error inside `subcommand`: its forms on one line.
inline std::string subcommand_usage(const Subcommand& subcommand) {
  std::string line = "usage: ewdeck ";
  for (const char c : subcommand.synopsis) line += c == '\n' ? std::string(" | ewdeck ") : std::string(1, c);
  return line;
}

// The help of ewdeck itself: every form of every subcommand, and what each is for.
inline std::string general_help() {
  constexpr std::string_view margin = "       ewdeck ";
  constexpr std::size_t name_column = 17;
  std::string help = "usage: ";
  help += top_level_synopsis;
  help += '\n';
  for (const Subcommand& subcommand : subcommands) {
    help += margin;
    for (const char c : subcommand.synopsis)
      help += c == '\n' ? std::string("\n") + std::string(margin) : std::string(1, c);
    help += '\n';
  }
  help += '\n';
  help += help_introduction;
  help += '\n';
  help += help_subcommands_heading;
  for (const Subcommand& subcommand : subcommands) {
    std::string line = "  " + std::string(subcommand.name);
    line.resize(name_column, ' ');
    help += line;
    for (const char c : subcommand.summary)
      help += c == '\n' ? "\n" + std::string(name_column, ' ') : std::string(1, c);
    help += '\n';
  }
  help += help_closing;
  return help;
}

}  // namespace ewdeck::cli
