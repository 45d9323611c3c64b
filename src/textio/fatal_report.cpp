#include "textio/fatal_report.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "textio/exit_status.h"
#include "textio/run_leftovers.h"

namespace ewdeck::textio {

int report_io_error(const IoError& error, Units& units) noexcept {
  try {
    // One write, so that the lines arrive together even on a shared stream.
    const std::string report = format_io_report(error);
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t written = ::write(STDERR_FILENO, report.data() + done, report.size() - done);
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // nowhere left to tell; the exit status still says what happened
      }
    }
  } catch (...) {
    // Out of memory while formatting: the exit status still carries the error number.
  }
  // Before the units close: the journal's lock is still held, so no other run
  // can have opened the empty file about to go.
  remove_leftovers();
  units.close_all_quietly();
  return exit_code(error.number());
}

}  // namespace ewdeck::textio
