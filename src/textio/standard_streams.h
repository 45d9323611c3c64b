// Start-up hardening of the process's standard streams and of the signals a
// refused write raises. Run once, before any unit is opened.
#pragma once

namespace ewdeck::textio {

// Opens every missing descriptor 0, 1 and 2 on /dev/null, so that no file a
// unit opens can take a standard stream's number: a missing console input then
// reads as end of input, and prompts and the report to a missing stream go
// nowhere instead of into the deck or the journal. Ignores SIGPIPE and
// SIGXFSZ, so that a write to a pipe nobody reads or beyond the file-size
// limit fails with EPIPE or EFBIG and ends the run through the report.
void prepare_standard_streams() noexcept;

}  // namespace ewdeck::textio
