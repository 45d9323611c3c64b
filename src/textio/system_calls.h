// The few system-call loops every part of the program needs the same way:
// retried when a signal interrupts them, whole or not at all.
#pragma once

#include <string_view>

#include "textio/io_error.h"

namespace ewdeck::textio {

// open(2) with close-on-exec and no controlling terminal, retried on EINTR.
int open_retrying(const char* path, int flags, unsigned mode = 0666) noexcept;

// Writes every byte, retrying interrupted and partial writes. Returns 0, or
// the errno of the refusal (EIO for a write that took nothing).
int write_all(int fd, std::string_view bytes) noexcept;

// The error number of a refused open, for its errno.
ErrorNumber open_error(int error) noexcept;

}  // namespace ewdeck::textio
