/*
 * Passes the optional operand and the listing format to print_journal_table through run_tool; with
 * no operand the file is nullopt, and the choice of the default journal is left to the tool.
 */
#include "cli/journal_command.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_tool.h"
#include "tools/table/journal_table.h"

namespace ewdeck::cli {

int run_journal(const Command& command) {
  const std::vector<std::string>& operands = command.operands;
  const std::optional<std::string_view> file =
      operands.empty() ? std::nullopt : std::optional<std::string_view>(operands.front());
  return run_tool([&](textio::Units& units, std::ostream& out) {
    return tools::print_journal_table(units, file, out, std::cerr, command.format);
  });
}

}  // namespace ewdeck::cli
