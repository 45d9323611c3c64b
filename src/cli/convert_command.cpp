/*
 * Fills a ConvertRequest from the operands and --output, then runs convert_extracts through
 * run_tool, which checks standard output and turns a unit failure into the exit status.
 */
#include "cli/convert_command.h"

#include <iostream>
#include <ostream>

#include "cli/run_tool.h"
#include "tools/convert/extract_convert.h"

namespace ewdeck::cli {

int run_convert(const Command& command) {
  tools::ConvertRequest request;
  request.extracts = command.operands;
  if (const std::optional<std::string_view> output = command.value("--output")) request.output = std::string(*output);
  return run_tool(
      [&](textio::Units& units, std::ostream& out) { return tools::convert_extracts(units, request, out, std::cerr); });
}

}  // namespace ewdeck::cli
