// What the command line asks for. Parsing is a pure function of the argument
// list: it opens nothing, so that asking for help or a version can never
// create or change a file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ewdeck::cli {

enum class Action {
  session,      // no arguments: the interactive deck-building run
  help,         // -h, --help
  version,      // --version
  check,        // check [FILE]: the line list's records as the search reads them
  find,         // find WAVELENGTH TOLERANCE CODE [FILE], find --table MEASURED [FILE]
  build,        // build [--skip-missing] TABLE [LIST]: a table's deck and journal
  answers,      // answers TABLE: a table's answer script for a session
  usage_error,  // anything else
};

struct Command {
  Action action = Action::session;
  // The words after a subcommand's name, for its handler to read.
  std::vector<std::string> operands;
  // For a usage error: the whole line for standard error, without its line feed.
  std::string message;
};

// `arguments` excludes the program name (argv[1] onwards).
Command parse_command_line(std::span<const std::string_view> arguments);

// The one line of a usage error that a subcommand finds in its operands
// ("ewdeck: WHAT; usage: ..."), without its line feed.
std::string usage_message(std::string_view what);

// An argument as it can be shown on one line, quoted, control bytes escaped.
std::string shown(std::string_view argument);

}  // namespace ewdeck::cli
