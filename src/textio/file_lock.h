// The exclusive lock a run holds on a file it rewrites (a session's journal,
// a build's): flock on the whole file, never waiting, so that a second run is
// refused at once instead of hanging behind the first, and released by the
// system however the holder ends. A lock is worth something only on the file
// the name still leads to once it is taken (names_locked_file).
#pragma once

#include <sys/stat.h>

#include "textio/io_error.h"

namespace ewdeck::textio {

// Locks the open file `fd` for this open of it alone. Returns 0, or the errno
// of the refusal: EWOULDBLOCK when another open of the file holds the lock.
int lock_exclusively(int fd) noexcept;

// Whether `path` still leads to the file described by `locked` (fstat of the
// locked descriptor): same device and inode.
bool names_locked_file(const char* path, const struct stat& locked) noexcept;

// Releases the lock before the descriptor is closed (closing releases it too).
void unlock_exclusive(int fd) noexcept;

// The error number of a refused lock: the file is locked (269) when another
// run holds it, an open failure (30) for any other refusal.
ErrorNumber lock_error(int error) noexcept;

}  // namespace ewdeck::textio
