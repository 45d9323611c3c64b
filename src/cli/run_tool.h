// How the command line runs a tool: standard output buffered and checked,
// the units ended normally, a unit failure turned into the usual report.
#pragma once

#include <cerrno>
#include <iostream>
#include <ostream>
#include <utility>

#include "cli/standard_output.h"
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
  // (No std::optional around it: GCC's -Wmaybe-uninitialized misreads that
  // at -O1 under ThreadSanitizer.)
  class Tie {
   public:
    explicit Tie(std::ostream& to) : before_(std::cerr.tie(&to)) {}
    ~Tie() { reset(); }
    Tie(const Tie&) = delete;
    Tie& operator=(const Tie&) = delete;
    void reset() {
      if (tied_) std::cerr.tie(before_);
      tied_ = false;
    }

   private:
    std::ostream* before_;
    bool tied_ = true;
  };
  Tie tie(out.stream());
  textio::Units units;
  int status = 0;
  try {
    status = tool(units, out.stream());
    units.end_run();
  } catch (const textio::IoError& error) {
    // What was found so far comes before the report.
    out.finish();
    tie.reset();
    return textio::report_io_error(error, units);
  }
  tie.reset();
  const int output = out.finish();
  return output != 0 ? output : status;
}

}  // namespace ewdeck::cli
