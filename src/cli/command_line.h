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

}  // namespace ewdeck::cli
