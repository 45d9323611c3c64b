/*
 * Turns a parsed deck command into one view and one optional file, and hands them to
 * read_deck_back through run_tool. Option clashes are refused first, so the tool never starts on
 * them.
 */
#include "cli/deck_command.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/run_tool.h"
#include "textio/exit_status.h"
#include "tools/deck_reading/deck_read_back.h"

namespace ewdeck::cli {

int run_deck(const Command& command) {
  const std::optional<std::string_view> plot = command.value("--plot");
  if (plot && command.has("--table")) {
    std::cerr << usage_message("deck", "deck: --table and --plot cannot be given together") << '\n';
    return textio::exit_code(textio::ExitStatus::usage_error);
  }
  // Only a format other than text is refused, so --table with --format text still runs while
  // --table with --format csv does not.
  if (command.format != tools::ListingFormat::text && (plot || command.has("--table"))) {
    std::cerr << usage_message("deck", "deck: --format is for the listing, not --table or --plot") << '\n';
    return textio::exit_code(textio::ExitStatus::usage_error);
  }
  if (plot && plot->empty()) {
    std::cerr << usage_message("deck", "deck: --plot needs a file name") << '\n';
    return textio::exit_code(textio::ExitStatus::usage_error);
  }
  const tools::DeckView view = plot                     ? tools::DeckView::plot
                               : command.has("--table") ? tools::DeckView::table
                                                        : tools::DeckView::listing;
  const std::vector<std::string>& operands = command.operands;
  // These views point into the command's strings; that holds because run_tool calls the lambda
  // before run_deck returns.
  const std::optional<std::string_view> file =
      operands.empty() ? std::nullopt : std::optional<std::string_view>(operands.front());
  return run_tool([&](textio::Units& units, std::ostream& out) {
    return tools::read_deck_back(units, file, view, plot, command.format, out, std::cerr);
  });
}

}  // namespace ewdeck::cli
