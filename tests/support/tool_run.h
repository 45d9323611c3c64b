// A tool run in process, as `ewdeck check`, `find` and `find --table` run:
// fresh units, then the status the tool returns and what it wrote to
// standard output and standard error.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "textio/io_error.h"
#include "textio/units.h"

namespace test_support {

struct ToolRun {
  int status = -1;  // -1 when the tool stopped on an error
  std::string out;
  std::string err;
  // The error the tool stopped on, when the run keeps it.
  std::optional<ewdeck::textio::ErrorNumber> error;
};

// An IoError the tool throws goes on to the test, or is kept in the run
// with what the tool wrote before it.
enum class IoErrors { thrown, kept };

// `tool(units, out, err)` runs the tool and returns its status.
template <typename Tool>
ToolRun run_tool(Tool&& tool, IoErrors errors = IoErrors::thrown) {
  ewdeck::textio::Units units;
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  try {
    run.status = std::forward<Tool>(tool)(units, out, err);
  } catch (const ewdeck::textio::IoError& error) {
    if (errors == IoErrors::thrown) throw;
    run.error = error.number();
  }
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace test_support
