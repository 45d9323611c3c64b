#include "cli/command_line.h"

#include <optional>

#include "cli/subcommands.h"
#include "tools/line_list/field_diagnosis.h"
#include "tools/line_list/shown_text.h"
#include "tools/table/measured_line.h"

namespace ewdeck::cli {

namespace {

constexpr std::string_view end_of_options = "--";

bool is_help(std::string_view word) noexcept { return word == "-h" || word == "--help"; }

// A word that starts with '-' is an option, unless it is '-' alone, starts
// like a number (-26.01, -.5, and -1,2 too, which find then calls not a
// number rather than an unknown option) or reads as one as a session reads
// it (-Inf): find 438.35 0.01 -26.01 names a code.
bool is_option(std::string_view word) {
  if (word.size() < 2 || word.front() != '-') return false;
  const char second = word[1];
  if ((second >= '0' && second <= '9') || second == '.') return false;
  return !tools::answer_value(word).has_value();
}

Command usage_error(std::string message) {
  Command command;
  command.action = Action::usage_error;
  command.message = std::move(message);
  return command;
}

Command top_level_error(std::string_view what) {
  return usage_error("ewdeck: " + std::string(what) + "; " + top_level_usage());
}

Command subcommand_error(const Subcommand& subcommand, std::string_view what) {
  return usage_error(usage_message(subcommand.name, what));
}

Command help(std::string text) {
  Command command;
  command.action = Action::help;
  command.message = std::move(text);
  return command;
}

// The words after the subcommand (or all of them at the top level) sorted
// into options and operands.
struct Words {
  bool help = false;
  std::vector<std::string> options;
  std::vector<std::string> operands;
  std::optional<std::string_view> unknown;  // the first option not accepted
};

Words sort_words(std::span<const std::string_view> words, std::span<const std::string_view> accepted) {
  Words sorted;
  bool options_ended = false;
  for (const std::string_view word : words) {
    if (options_ended) {
      sorted.operands.emplace_back(word);
    } else if (word == end_of_options) {
      options_ended = true;
    } else if (is_help(word)) {
      sorted.help = true;
    } else if (!is_option(word)) {
      sorted.operands.emplace_back(word);
    } else if (std::ranges::find(accepted, word) != accepted.end()) {
      if (std::ranges::find(sorted.options, word) == sorted.options.end()) sorted.options.emplace_back(word);
    } else if (!sorted.unknown) {
      sorted.unknown = word;
    }
  }
  return sorted;
}

Command parse_top_level(std::span<const std::string_view> arguments) {
  constexpr std::array accepted{std::string_view{"--version"}};
  const Words words = sort_words(arguments, accepted);
  if (words.help) return help(general_help());
  if (words.unknown) return top_level_error("unrecognised argument " + shown(*words.unknown));
  const bool version = !words.options.empty();
  if (!words.operands.empty()) {
    if (!version) return top_level_error("unrecognised argument " + shown(words.operands.front()));
    return top_level_error("unexpected argument " + shown(words.operands.front()) + " with --version");
  }
  Command command;
  command.action = version ? Action::version : Action::session;  // "ewdeck --" is "ewdeck"
  return command;
}

Command parse_subcommand(const Subcommand& subcommand, std::span<const std::string_view> words_after) {
  Words words = sort_words(words_after, subcommand.options);
  if (words.help) return help(std::string(subcommand.help));
  if (words.unknown)
    return subcommand_error(subcommand,
                            std::string(subcommand.name) + ": unrecognised option " + shown(*words.unknown));

  const OperandForm* form = nullptr;
  for (const OperandForm& candidate : subcommand.forms) {
    if (candidate.option.empty() || std::ranges::find(words.options, candidate.option) != words.options.end()) {
      form = &candidate;
      break;
    }
  }
  const std::size_t n = words.operands.size();
  if (form != nullptr && (n < form->fewest || n > form->most)) return subcommand_error(subcommand, form->wrong_count);

  if (subcommand.action == Action::help) {
    if (words.operands.empty()) return help(general_help());
    const Subcommand* topic = find_subcommand(words.operands.front());
    if (topic == nullptr) return subcommand_error(subcommand, "help: no subcommand " + shown(words.operands.front()));
    return help(std::string(topic->help));
  }

  Command command;
  command.action = subcommand.action;
  command.options = std::move(words.options);
  command.operands = std::move(words.operands);
  return command;
}

}  // namespace

// An argument as it can be shown on one line: a line feed or another control
// byte in it would otherwise break the one-line usage message, and a runaway
// one would make that line as long as itself.
std::string shown(std::string_view argument) { return tools::shown_text(argument); }

std::string usage_message(std::string_view subcommand, std::string_view what) {
  std::string message = "ewdeck: ";
  message += what;
  message += "; ";
  const Subcommand* row = find_subcommand(subcommand);
  message += row != nullptr ? subcommand_usage(*row) : top_level_usage();
  return message;
}

Command parse_command_line(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return Command{};
  if (const Subcommand* subcommand = find_subcommand(arguments.front())) {
    return parse_subcommand(*subcommand, arguments.subspan(1));
  }
  return parse_top_level(arguments);
}

}  // namespace ewdeck::cli
