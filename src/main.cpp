#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "cli/deck_command.h"
#include "cli/journal_command.h"
#include "cli/standard_output.h"
#include "cli/table_commands.h"
#include "cli/tool_commands.h"
#include "cli/version.h"
#include "deck/question_flow.h"
#include "textio/exit_status.h"
#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/run_leftovers.h"
#include "textio/standard_streams.h"
#include "textio/system_calls.h"
#include "textio/units.h"

namespace {

using ewdeck::textio::exit_code;
using ewdeck::textio::ExitStatus;

int print(std::string_view text) {
  // A pipe nobody reads is said and given status 4, as for the tools, rather than ending the process unsaid.
  std::signal(SIGPIPE, SIG_IGN);
  ewdeck::cli::StandardOutput out;
  out.stream() << text;
  return out.finish();
}

int run_session() {
  ewdeck::textio::prepare_standard_streams();
  ewdeck::textio::remove_leftovers_on_signals();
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
    ewdeck::textio::write_all(STDERR_FILENO, ewdeck::textio::format_io_report(error));
  } catch (...) {
    ewdeck::textio::write_all(STDERR_FILENO, "ewdeck: severe (67): out of memory\n");
  }
  return exit_code(ewdeck::textio::ErrorNumber::out_of_memory);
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
      return print(command.message);
    case Action::version:
      return print(ewdeck::cli::version_line);
    case Action::check:
      return ewdeck::cli::run_check(command);
    case Action::find:
      return ewdeck::cli::run_find(command);
    case Action::journal:
      return ewdeck::cli::run_journal(command);
    case Action::build:
      return ewdeck::cli::run_build(command);
    case Action::answers:
      return ewdeck::cli::run_answers(command);
    case Action::deck:
      return ewdeck::cli::run_deck(command);
    case Action::convert:
      return ewdeck::cli::run_convert(command);
    case Action::usage_error:
      ewdeck::textio::write_all(STDERR_FILENO, command.message + '\n');
      return exit_code(ExitStatus::usage_error);
  }
  return exit_code(ExitStatus::usage_error);
} catch (const std::bad_alloc&) {
  return report_out_of_memory();
}
