// Standard output as the help, the version and the tools write it: buffered,
// and remembering why a write was refused, so that output that could not be
// written (a full disk, a closed descriptor, a pipe nobody reads) is said on
// standard error and ends the run with its own status instead of passing for
// a result.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace ewdeck::cli {

class StandardOutput {
 public:
  StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput();

  std::ostream& stream() noexcept { return stream_; }

  // Writes out what is buffered. Returns 0 when everything written so far
  // reached standard output; otherwise says why on standard error
  // ("ewdeck: standard output: No space left on device") and returns
  // ExitStatus::output_failure.
  int finish();

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
};

// Whether descriptor 1 is open at all. A tool checks it before the standard
// streams are filled in with /dev/null, which would swallow its result.
bool standard_output_is_open() noexcept;

// Says on standard error that standard output cannot be written, for the
// operating system's error number `error`, and returns ExitStatus::output_failure.
int report_output_failure(int error);

}  // namespace ewdeck::cli
