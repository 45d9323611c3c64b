/*
 * Turns a parsed build or answers command into the request its tool takes, then runs the tool
 * through run_tool. Both start with table_options_of, which feeds the command's values one by one
 * to take_table_option and gives up at the first refusal. Usage errors return before run_tool, so
 * the tool has not started and nothing has gone to its output.
 */
#include "cli/table_commands.h"

#include <algorithm>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/run_tool.h"
#include "cli/subcommands.h"
#include "deck/deck_records.h"
#include "textio/exit_status.h"
#include "textio/file_names.h"
#include "tools/line_list/shown_text.h"
#include "tools/table/answer_script.h"
#include "tools/table/deck_build.h"

namespace ewdeck::cli {

std::optional<tools::TableOptions> table_options_of(const Command& command, std::string_view subcommand) {
  tools::TableOptions options;
  for (const auto& [name, value] : command.values) {
    // Options of the command, not of the table it reads.
    if (name == "--output" || name == "--each-star" || name == format_option) continue;
    // An empty string means the value was taken; otherwise it is the reason, printed behind the
    // subcommand's name.
    if (const std::string refused = tools::take_table_option(name, value, options); !refused.empty()) {
      std::cerr << usage_message(subcommand, std::string(subcommand) + ": " + refused) << '\n';
      return std::nullopt;
    }
  }
  return options;
}

int run_build(const Command& command) {
  tools::BuildRequest request;
  const std::optional<tools::TableOptions> options = table_options_of(command, "build");
  if (!options) return textio::exit_code(textio::ExitStatus::usage_error);
  request.table_options = *options;
  request.skip_missing = command.has("--skip-missing");
  request.deck = command.value("--output");
  request.each_star = command.value("--each-star");
  if (request.each_star) {
    // One deck a star, each under the name a build there would give it.
    const std::string_view clash = request.deck ? "-o names one deck" : options->star ? "--star names one star" : "";
    // With both -o and --star given only -o is named, because it is tested first.
    if (!clash.empty()) {
      std::cerr << usage_message("build", "build: --each-star builds every star's deck, and " + std::string(clash))
                << '\n';
      return textio::exit_code(textio::ExitStatus::usage_error);
    }
    // Each star's deck goes into its own directory under the name a build
    // there gives it: a $FORT1 that names an absolute path names no such place.
    const std::string deck_name = textio::default_unit_name(deck::deck_unit);
    // Leading blanks are passed over before the test, so a name of two blanks and /data/d is
    // refused like /data/d. For a name that is empty or all blanks find_first_not_of gives npos;
    // min brings that back to the size, where substr gives an empty view instead of throwing.
    if (const std::string_view name =
            std::string_view(deck_name).substr(std::min(deck_name.size(), deck_name.find_first_not_of(' ')));
        name.starts_with('/') || name.starts_with("~/")) {
      std::cerr << usage_message("build",
                                 "build: --each-star puts every star's deck in its own directory, and "
                                 "$FORT1 names the path " +
                                     tools::shown_text(deck_name) + "; give it a plain name or unset it")
                << '\n';
      return textio::exit_code(textio::ExitStatus::usage_error);
    }
    if (request.each_star->empty()) {
      std::cerr << usage_message("build", "build: --each-star needs the directory the stars' directories go in")
                << '\n';
      return textio::exit_code(textio::ExitStatus::usage_error);
    }
  }
  // build_forms asks for one or two operands: the first is TABLE, the second, when given, LIST.
  request.table = command.operands.at(0);
  if (command.operands.size() > 1) request.line_list = command.operands[1];
  return run_tool(
      [&](textio::Units& units, std::ostream& out) { return tools::build_deck(units, request, out, std::cerr); });
}

int run_answers(const Command& command) {
  tools::AnswersRequest request;
  const std::optional<tools::TableOptions> options = table_options_of(command, "answers");
  if (!options) return textio::exit_code(textio::ExitStatus::usage_error);
  request.table_options = *options;
  request.skip_missing = command.has("--skip-missing");
  request.table = command.operands.at(0);
  // With TABLE alone the request names no line list, which the help of answers treats as a case of
  // its own.
  if (command.operands.size() > 1) request.line_list = command.operands[1];
  return run_tool(
      [&](textio::Units& units, std::ostream& out) { return tools::print_answers(units, request, out, std::cerr); });
}

}  // namespace ewdeck::cli
