#include "cli/tool_commands.h"

#include <array>
#include <iostream>
#include <optional>
#include <string_view>

#include "cli/command_line.h"
#include "cli/run_tool.h"
#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/units.h"
#include "tools/line_check.h"
#include "tools/line_find.h"
#include "tools/measured_table.h"

namespace ewdeck::cli {

namespace {

constexpr int usage_error_status = 2;

std::optional<std::string_view> file_operand(std::span<const std::string> operands, std::size_t at) {
  if (operands.size() <= at) return std::nullopt;
  return operands[at];
}

}  // namespace

int run_check(std::span<const std::string> operands) {
  return run_tool(
      [&](textio::Units& units) { return tools::check_line_list(units, file_operand(operands, 0), std::cout); });
}

int run_find(std::span<const std::string> operands) {
  if (!operands.empty() && operands.front() == "--table") {
    return run_tool([&](textio::Units& units) {
      return tools::find_table(units, operands[1], file_operand(operands, 2), std::cout, std::cerr);
    });
  }

  constexpr std::array<std::string_view, 3> names = {"WAVELENGTH", "TOLERANCE", "CODE"};
  tools::MeasuredLine line;
  float* const values[] = {&line.WLOBS, &line.WLTOL, &line.CODE1};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<float> value = tools::answer_value(operands[i]);
    if (!value) {
      std::cerr << usage_message("find: " + std::string(names[i]) + ' ' + shown(operands[i]) + " is not a number")
                << '\n';
      return usage_error_status;
    }
    *values[i] = *value;
  }
  line.columns[0] = operands[0];
  line.columns[1] = operands[1];
  line.columns[3] = operands[2];
  return run_tool([&](textio::Units& units) {
    return tools::find_line(units, line, file_operand(operands, 3), std::cout, std::cerr);
  });
}

}  // namespace ewdeck::cli
