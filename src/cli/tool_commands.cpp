/*
 * Runs check and find: operands are read here, the work is done by the tools under run_tool. find
 * splits on --table. The table form takes its options through table_options_of, while the plain
 * form turns three operands into a MeasuredLine and accepts no value option but --format.
 */
#include "cli/tool_commands.h"

#include <array>
#include <cerrno>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/run_tool.h"
#include "cli/subcommands.h"
#include "cli/table_commands.h"
#include "textio/exit_status.h"
#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/standard_streams.h"
#include "textio/units.h"
#include "tools/check/line_check.h"
#include "tools/find/find_line.h"
#include "tools/table/find_table.h"
#include "tools/table/measured_line.h"

namespace ewdeck::cli {

namespace {

// Gives nullopt when there is no operand at that place, which leaves the choice of the default
// list to the tool. The view points into the command's own string.
std::optional<std::string_view> file_operand(std::span<const std::string> operands, std::size_t at) {
  if (operands.size() <= at) return std::nullopt;
  return operands[at];
}

}  // namespace

int run_check(const Command& command) {
  return run_tool([&](textio::Units& units, std::ostream& out) {
    return tools::check_line_list(units, file_operand(command.operands, 0), out, std::cerr, command.format);
  });
}

int run_find(const Command& command) {
  const std::span<const std::string> operands = command.operands;
  if (command.has("--table")) {
    const std::optional<tools::TableOptions> options = table_options_of(command, "find");
    if (!options) return textio::exit_code(textio::ExitStatus::usage_error);
    return run_tool([&](textio::Units& units, std::ostream& out) {
      return tools::find_table(units, operands[0], file_operand(operands, 1), out, std::cerr, {}, *options,
                               command.format);
    });
  }
  // The first value option other than --format ends the run, so --star with the plain form says
  // that --star is for find --table.
  for (const auto& [name, value] : command.values) {
    if (name == format_option) continue;  // the listing's format, for both forms
    std::cerr << usage_message("find", "find: " + name + " is for find --table") << '\n';
    return textio::exit_code(textio::ExitStatus::usage_error);
  }

  constexpr std::array<std::string_view, 3> names = {"WAVELENGTH", "TOLERANCE", "CODE"};
  tools::MeasuredLine line;
  // Same order as the names and the operands, so one index ties the word, its field and its error
  // message together. The loop reads three operands, the fewest the plain form allows.
  float* const values[] = {&line.WLOBS, &line.WLTOL, &line.CODE1};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<float> value = tools::answer_value(operands[i]);
    if (!value) {
      std::cerr << usage_message("find",
                                 "find: " + std::string(names[i]) + ' ' + shown(operands[i]) + " is not a number")
                << '\n';
      return textio::exit_code(textio::ExitStatus::usage_error);
    }
    *values[i] = *value;
  }
  line.columns[0] = operands[0];
  line.columns[1] = operands[1];
  // The code goes to column 3 because a table row is wavelength, tolerance, equivalent width,
  // code; column 2 is not set, as find is given no width.
  line.columns[3] = operands[2];
  return run_tool([&](textio::Units& units, std::ostream& out) {
    return tools::find_line(units, line, file_operand(operands, 3), out, std::cerr, {}, command.format);
  });
}

}  // namespace ewdeck::cli
