// How the command line runs a tool: its units ended normally, standard output
// flushed and checked, a unit failure turned into the usual report.
#pragma once

#include <iostream>

#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/units.h"

namespace ewdeck::cli {

// Standard output that cannot be written (closed, or a full disk).
inline constexpr int output_failure_status = 1;

// `tool(units)` returns the tool's exit status.
template <typename Tool>
int run_tool(Tool&& tool) {
  textio::Units units;
  try {
    const int status = tool(units);
    units.end_run();
    std::cout.flush();
    return std::cout ? status : output_failure_status;
  } catch (const textio::IoError& error) {
    // What was found so far comes before the report.
    std::cout.flush();
    return textio::report_io_error(error, units);
  }
}

}  // namespace ewdeck::cli
