// How the command line runs a tool: standard output buffered and checked,
// the units ended normally, a unit failure turned into the usual report.
#pragma once

#include <cerrno>
#include <iostream>
#include <ostream>

#include "cli/standard_output.h"
#include "textio/exit_status.h"
#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/standard_streams.h"
#include "textio/units.h"

namespace ewdeck::cli {

// Runs `tool(units, out)`. Its diagnostics go to std::cerr, which is tied to
// `out` so that on a shared terminal they come after what was written before them.
template <typename Tool>
int run_tool(Tool&& tool) {
  // A closed standard output would be filled in with /dev/null below, and the
  // result would vanish with status 0.
  if (!standard_output_is_open()) return report_output_failure(EBADF);
  // The tools open units too: no line list may take a standard stream's number.
  textio::prepare_standard_streams();

  StandardOutput out;
  // Untied on every way out, out of memory included: a tie left to the
  // destroyed stream would be flushed at exit.
  class Tie {
   public:
    explicit Tie(std::ostream& to) : before_(std::cerr.tie(&to)) {}
    ~Tie() { undo(); }
    Tie(const Tie&) = delete;
    Tie& operator=(const Tie&) = delete;
    void undo() noexcept {
      if (tied_) std::cerr.tie(before_);
      tied_ = false;
    }

   private:
    std::ostream* before_;
    bool tied_ = true;
  };
  Tie tie(out.stream());
  textio::Units units;
  int status = textio::exit_code(textio::ExitStatus::success);
  try {
    status = tool(units, out.stream());
    units.end_run();
  } catch (const textio::IoError& error) {
    // What was found so far comes before the report.
    out.finish();
    tie.undo();
    return textio::report_io_error(error, units);
  }
  tie.undo();
  const int output = out.finish();
  return output != textio::exit_code(textio::ExitStatus::success) ? output : status;
}

}  // namespace ewdeck::cli
