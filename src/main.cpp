#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/tool_commands.h"
#include "cli/usage_text.h"
#include "cli/version.h"
#include "deck/question_flow.h"
#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/standard_streams.h"
#include "textio/units.h"

namespace {

// Exit status when the help or version text cannot be written (a closed or full standard output).
constexpr int output_failure_status = 1;
// Exit status of a usage error, as other command-line tools use it.
constexpr int usage_error_status = 2;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

int print(std::string_view text) { return write_all(STDOUT_FILENO, text) ? 0 : output_failure_status; }

int run_session() {
  ewdeck::textio::prepare_standard_streams();
  ewdeck::textio::Units units;
  try {
    return ewdeck::deck::run(units);
  } catch (const ewdeck::textio::IoError& error) {
    return ewdeck::textio::report_io_error(error, units);
  }
}

// Running out of memory is a failure like any other: one report and its
// number as the exit status, never an abort. By the time it is caught every
// unit has been closed on the way out, and what was written stays written.
int report_out_of_memory() noexcept {
  try {
    const ewdeck::textio::IoError error(ewdeck::textio::ErrorNumber::out_of_memory, 0, std::string());
    write_all(STDERR_FILENO, ewdeck::textio::format_io_report(error));
  } catch (...) {
    write_all(STDERR_FILENO, "ewdeck: severe (67): out of memory\n");
  }
  return static_cast<int>(ewdeck::textio::ErrorNumber::out_of_memory);
}

}  // namespace

int main(int argc, char** argv) try {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const ewdeck::cli::Command command = ewdeck::cli::parse_command_line(arguments);

  using ewdeck::cli::Action;
  switch (command.action) {
    case Action::session:
      return run_session();
    case Action::help:
      return print(ewdeck::cli::help_text);
    case Action::version:
      return print(ewdeck::cli::version_line);
    case Action::check:
      // The tools open units too: no line list may take a standard stream's number.
      ewdeck::textio::prepare_standard_streams();
      return ewdeck::cli::run_check(command.operands);
    case Action::find:
      ewdeck::textio::prepare_standard_streams();
      return ewdeck::cli::run_find(command.operands);
    case Action::usage_error:
      write_all(STDERR_FILENO, command.message + '\n');
      return usage_error_status;
  }
  return usage_error_status;
} catch (const std::bad_alloc&) {
  return report_out_of_memory();
}
