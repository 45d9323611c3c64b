/*
 * Locks an open descriptor through flock, which ignores names, so a separate stat comparison ties
 * the path to it.
 */
#include "textio/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace ewdeck::textio {

int lock_exclusively(int fd) noexcept {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Only an interrupted call is retried; a held lock returns EWOULDBLOCK at once.
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool names_locked_file(const char* path, const struct stat& locked) noexcept {
  struct stat named {};
  // A path that stat cannot examine, such as a removed one, counts as no match.
  return ::stat(path, &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

void unlock_exclusive(int fd) noexcept { ::flock(fd, LOCK_UN); }

ErrorNumber lock_error(int error) noexcept {
  return error == EWOULDBLOCK ? ErrorNumber::file_locked : ErrorNumber::open_failure;
}

}  // namespace ewdeck::textio
