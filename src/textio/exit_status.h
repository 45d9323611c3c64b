// How a run ends, as its exit status: a failure of the error table exits with
// its number (io_error.h), every other end with one of these, none of which
// is an error number, so that a script can tell every outcome from the status
// alone. The README and the manual page list them (tests/error_table_docs_test.cpp).
#pragma once

#include <array>

#include "textio/io_error.h"

namespace ewdeck::textio {

enum class ExitStatus : int {
  success = 0,
  // A tool's answer is no: unreadable records, no record found, rows of a
  // table not found, a journal entry left out.
  negative_result = 1,
  // A command line the program does not take, as other command-line tools say it.
  usage_error = 2,
  // A table of measured lines that cannot be used as a whole.
  // Also a line-database extract that convert cannot take (its units unread).
  table_error = 3,
  // Standard output could not be written; no result of any subcommand has it.
  output_failure = 4,
};

inline constexpr std::array<ExitStatus, 5> exit_statuses = {ExitStatus::success, ExitStatus::negative_result,
                                                            ExitStatus::usage_error, ExitStatus::table_error,
                                                            ExitStatus::output_failure};

constexpr int exit_code(ExitStatus status) noexcept { return static_cast<int>(status); }
// The operating system keeps the low eight bits (269 arrives as 13).
constexpr int exit_code(ErrorNumber number) noexcept { return static_cast<int>(number); }

}  // namespace ewdeck::textio
