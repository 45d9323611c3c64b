#include "cli/command_line.h"

#include <array>
#include <optional>

#include "cli/table_commands.h"
#include "cli/usage_text.h"

namespace ewdeck::cli {

namespace {

// Every word the first argument may be. A subcommand is one more row, taking
// operands, and one more case where main hands the command over.
struct Verb {
  std::string_view name;
  Action action;
  bool takes_operands;
};

constexpr std::array verbs{
    Verb{"-h", Action::help, false},    Verb{"--help", Action::help, false}, Verb{"--version", Action::version, false},
    Verb{"check", Action::check, true}, Verb{"find", Action::find, true},
    Verb{"build", Action::build, true}, Verb{"answers", Action::answers, true},
};

Command usage_error(std::string_view what) {
  Command command;
  command.action = Action::usage_error;
  command.message = usage_message(what);
  return command;
}

// How many operands a subcommand takes; the words themselves are its handler's to read.
std::optional<Command> operand_count_error(Action action, std::span<const std::string_view> operands) {
  const std::size_t n = operands.size();
  if (action == Action::check && n > 1) return usage_error("check takes at most one FILE");
  if (action == Action::find) {
    const bool table = n > 0 && operands.front() == "--table";
    if (table && (n < 2 || n > 3)) return usage_error("find --table takes MEASURED and at most one FILE");
    if (!table && (n < 3 || n > 4)) return usage_error("find takes WAVELENGTH TOLERANCE CODE and at most one FILE");
  }
  if (action == Action::build) {
    if (std::optional<std::string> error = build_operand_error(operands)) return usage_error(*error);
  }
  if (action == Action::answers) {
    if (std::optional<std::string> error = answers_operand_error(operands)) return usage_error(*error);
  }
  return std::nullopt;
}

}  // namespace

// An argument as it can be shown on one line: a line feed or another control
// byte in it would otherwise break the one-line usage message.
std::string shown(std::string_view argument) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out = "'";
  for (const char c : argument) {
    const auto byte = static_cast<std::size_t>(static_cast<unsigned char>(c));
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string usage_message(std::string_view what) {
  std::string message = "ewdeck: ";
  message += what;
  message += "; ";
  message += usage_line;
  return message;
}

Command parse_command_line(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Command{};
  const std::string_view first = arguments.front();
  for (const Verb& verb : verbs) {
    if (verb.name != first) continue;
    if (!verb.takes_operands && arguments.size() > 1) {
      return usage_error("unexpected argument " + shown(arguments[1]) + " after " + std::string(first));
    }
    if (std::optional<Command> error = operand_count_error(verb.action, arguments.subspan(1))) return *error;
    Command command;
    command.action = verb.action;
    for (const std::string_view operand : arguments.subspan(1)) command.operands.emplace_back(operand);
    return command;
  }
  return usage_error("unrecognised argument " + shown(first));
}

}  // namespace ewdeck::cli
