// What the command line asks for. Parsing is a pure function of the argument
// list: it opens nothing, so that asking for help or a version can never
// create or change a file.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/listing/listing_format.h"

namespace ewdeck::cli {

enum class Action {
  session,      // no arguments: the interactive deck-building run
  help,         // -h, --help anywhere, or help [SUBCOMMAND]
  version,      // --version
  check,        // check [FILE]: the line list's records as the search reads them
  find,         // find WAVELENGTH TOLERANCE CODE [FILE], find --table MEASURED [FILE]
  journal,      // journal [FILE]: a line journal as a table of measured lines
  build,        // build [--skip-missing] [-o DECK] TABLE [LIST]: a table's deck and journal
  answers,      // answers [--skip-missing] TABLE [LIST]: a table's answer script for a session
  deck,         // deck [--table | --plot FILE] [DECK]: a deck read back, checked and shown
  convert,      // convert [-o LIST] EXTRACT...: line-database extracts to a line list
  usage_error,  // anything else
};

struct Command {
  Action action = Action::session;
  // The subcommand's options that were given, each once, in the order given.
  std::vector<std::string> options;
  // The options that take a value, by their long name, with the value, in the order given.
  std::vector<std::pair<std::string, std::string>> values;
  // How a listing is written (--format), read once here for every subcommand that takes it.
  tools::ListingFormat format = tools::ListingFormat::text;
  // The other words after the subcommand's name, in order, for its handler to read.
  std::vector<std::string> operands;
  // For help: the text for standard output. For a usage error: the whole line
  // for standard error, without its line feed.
  std::string message;

  bool has(std::string_view option) const { return std::ranges::find(options, option) != options.end(); }

  // The value of the option named by its long name: the last one given wins, as with most tools.
  std::optional<std::string_view> value(std::string_view option) const {
    std::optional<std::string_view> last;
    for (const auto& [name, given] : values) {
      if (name == option) last = given;
    }
    return last;
  }
};

// `arguments` excludes the program name (argv[1] onwards). -h or --help
// anywhere before "--" asks for help: the subcommand's when the first
// argument names one. Options may follow operands; "--" ends the options; a
// word that reads as a number (-26.01) is an operand. An option that takes a
// value takes the next word whatever it is (-o -x names the file -x), or the
// rest of the word (--output=DECK, -oDECK).
Command parse_command_line(std::span<const std::string_view> arguments);

// The one line of a usage error that a subcommand's handler finds in its
// operands ("ewdeck: WHAT; usage: ewdeck SUBCOMMAND ..."), without its line
// feed.
std::string usage_message(std::string_view subcommand, std::string_view what);

// An argument as it can be shown on one line, quoted, control bytes escaped,
// a long one cut (the length follows).
std::string shown(std::string_view argument);

}  // namespace ewdeck::cli
