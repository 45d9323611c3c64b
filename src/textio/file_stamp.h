// What tells a reader that a file changed under it: its size and modification
// time, taken before and after a pass over it. A writer that takes no lock
// (most programs) can rewrite a file while it is read; the stamps differ then.
#pragma once

#include <cstdint>
#include <optional>

namespace ewdeck::textio {

struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the open file `fd`, or nothing when fstat refuses.
std::optional<FileStamp> file_stamp(int fd) noexcept;

// The same, taken once the clock has moved past the file's modification
// time: a file system that stamps with a coarse clock gives a write in the
// same tick the same time, so a stamp taken in that tick could miss it.
// Waits at most one tick of the coarse clock.
std::optional<FileStamp> settled_file_stamp(int fd) noexcept;

}  // namespace ewdeck::textio
