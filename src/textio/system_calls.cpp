/*
 * Loops over open and write until each has a final outcome, and maps a failed open's errno to the
 * program's own error numbers.
 */
#include "textio/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ewdeck::textio {

int open_retrying(const char* path, int flags, unsigned mode) noexcept {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    // On failure errno is left as open set it, so the caller must save it before another call
    // changes it.
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      // If write takes 4 of 10 bytes, the next turn offers the remaining 6.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A zero return sets no errno, and a stale 0 there would read as success.
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

ErrorNumber open_error(int error) noexcept {
  switch (error) {
    case ENOENT:
      return ErrorNumber::file_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorNumber::permission_denied;
    case EEXIST:
      return ErrorNumber::cannot_overwrite;
    case ENXIO:
    case ENODEV:
      return ErrorNumber::no_such_device;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ErrorNumber::file_name_error;
    case EMFILE:
    case ENFILE:
      return ErrorNumber::too_many_open_files;
    default:
      return ErrorNumber::open_failure;
  }
}

}  // namespace ewdeck::textio
