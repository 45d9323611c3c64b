#include "cli/table_commands.h"

#include <iostream>
#include <ostream>

#include "cli/run_tool.h"
#include "tools/table/answer_script.h"
#include "tools/table/deck_build.h"

namespace ewdeck::cli {

int run_build(const Command& command) {
  tools::BuildRequest request;
  request.skip_missing = command.has("--skip-missing");
  request.deck = command.value("--output");
  request.table = command.operands.at(0);
  if (command.operands.size() > 1) request.line_list = command.operands[1];
  return run_tool(
      [&](textio::Units& units, std::ostream& out) { return tools::build_deck(units, request, out, std::cerr); });
}

int run_answers(const Command& command) {
  tools::AnswersRequest request;
  request.skip_missing = command.has("--skip-missing");
  request.table = command.operands.at(0);
  if (command.operands.size() > 1) request.line_list = command.operands[1];
  return run_tool(
      [&](textio::Units& units, std::ostream& out) { return tools::print_answers(units, request, out, std::cerr); });
}

}  // namespace ewdeck::cli
