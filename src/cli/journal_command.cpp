#include "cli/journal_command.h"

#include <iostream>
#include <optional>
#include <string_view>

#include "cli/run_tool.h"
#include "tools/journal_table.h"

namespace ewdeck::cli {

int run_journal(std::span<const std::string> operands) {
  const std::optional<std::string_view> file =
      operands.empty() ? std::nullopt : std::optional<std::string_view>(operands.front());
  return run_tool([&](textio::Units& units) { return tools::print_journal_table(units, file, std::cout, std::cerr); });
}

}  // namespace ewdeck::cli
