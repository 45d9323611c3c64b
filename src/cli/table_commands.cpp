#include "cli/table_commands.h"

#include <iostream>

#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/units.h"
#include "tools/deck_build.h"

namespace ewdeck::cli {

namespace {

constexpr std::string_view skip_missing = "--skip-missing";
// Standard output that cannot be written (closed, or a full disk).
constexpr int output_failure_status = 4;

template <typename Tool>
int run_table_tool(Tool&& tool) {
  textio::Units units;
  try {
    const int status = tool(units);
    units.end_run();
    std::cout.flush();
    return std::cout ? status : output_failure_status;
  } catch (const textio::IoError& error) {
    std::cout.flush();
    return textio::report_io_error(error, units);
  }
}

}  // namespace

std::optional<std::string> build_operand_error(std::span<const std::string_view> operands) {
  const std::size_t files = operands.size() - (!operands.empty() && operands.front() == skip_missing ? 1 : 0);
  if (files < 1 || files > 2) return "build takes [--skip-missing] TABLE and at most one LIST";
  return std::nullopt;
}

std::optional<std::string> answers_operand_error(std::span<const std::string_view> operands) {
  if (operands.size() != 1) return "answers takes one TABLE";
  return std::nullopt;
}

int run_build(std::span<const std::string> operands) {
  tools::BuildRequest request;
  std::size_t at = 0;
  if (operands[at] == skip_missing) {
    request.skip_missing = true;
    ++at;
  }
  request.table = operands[at++];
  if (at < operands.size()) request.line_list = operands[at];
  return run_table_tool([&](textio::Units& units) { return tools::build_deck(units, request, std::cout, std::cerr); });
}

int run_answers(std::span<const std::string> operands) {
  return run_table_tool([&](textio::Units& units) { return tools::print_answers(units, operands[0], std::cout, std::cerr); });
}

}  // namespace ewdeck::cli
