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
  std::vector<std::pair<std::string, std::string>> values;
  std::optional<std::string_view> unknown;  // the first option not accepted
  // The last word, an option that takes a value, as it was given.
  std::optional<std::string_view> without_value;
  std::string_view missing_value;  // what its value would have been
};

// The option `word` names, with the value it carries in itself (--output=DECK, -oDECK).
struct ValueWord {
  const ValueOption* option = nullptr;
  std::optional<std::string_view> value;
};

ValueWord value_word(std::string_view word, std::span<const ValueOption> value_options) {
  for (const ValueOption& option : value_options) {
    if (word == option.name || (!option.short_name.empty() && word == option.short_name)) return {&option, {}};
    if (word.starts_with(option.name) && word.size() > option.name.size() && word[option.name.size()] == '=') {
      return {&option, word.substr(option.name.size() + 1)};
    }
    if (!option.short_name.empty() && !option.short_name.starts_with("--") && word.starts_with(option.short_name)) {
      return {&option, word.substr(option.short_name.size())};
    }
  }
  return {};
}

Words sort_words(std::span<const std::string_view> words, std::span<const std::string_view> accepted,
                 std::span<const ValueOption> value_options = {}) {
  Words sorted;
  bool options_ended = false;
  const ValueOption* awaiting = nullptr;  // an option whose value is the next word
  std::string_view awaiting_as;
  for (const std::string_view word : words) {
    if (awaiting != nullptr) {
      sorted.values.emplace_back(awaiting->name, word);
      awaiting = nullptr;
    } else if (options_ended) {
      sorted.operands.emplace_back(word);
    } else if (word == end_of_options) {
      options_ended = true;
    } else if (is_help(word)) {
      sorted.help = true;
    } else if (!is_option(word)) {
      sorted.operands.emplace_back(word);
    } else if (const ValueWord given = value_word(word, value_options); given.option != nullptr) {
      if (given.value) {
        sorted.values.emplace_back(given.option->name, *given.value);
      } else {
        awaiting = given.option;
        awaiting_as = word;
      }
    } else if (std::ranges::find(accepted, word) != accepted.end()) {
      if (std::ranges::find(sorted.options, word) == sorted.options.end()) sorted.options.emplace_back(word);
    } else if (!sorted.unknown) {
      sorted.unknown = word;
    }
  }
  if (awaiting != nullptr) {
    sorted.without_value = awaiting_as;
    sorted.missing_value = awaiting->value;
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
  Words words = sort_words(words_after, subcommand.options, subcommand.value_options);
  if (words.help) return help(std::string(subcommand.help));
  if (words.unknown)
    return subcommand_error(subcommand,
                            std::string(subcommand.name) + ": unrecognised option " + shown(*words.unknown));
  if (words.without_value)
    return subcommand_error(subcommand, std::string(subcommand.name) + ": option " + shown(*words.without_value) +
                                            " needs " + std::string(words.missing_value));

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
  command.values = std::move(words.values);
  if (const std::optional<std::string_view> name = command.value(format_option)) {
    const std::optional<tools::ListingFormat> format = tools::listing_format_named(*name);
    if (!format)
      return subcommand_error(subcommand, std::string(subcommand.name) + ": " + std::string(format_option) + ' ' +
                                              shown(*name) + " is not " + std::string(tools::listing_format_names));
    command.format = *format;
  }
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
