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

// A write stamps the file as it starts and changes its bytes after: a write
// begun this long ago is taken as done. One call copies tens of megabytes in
// that time; writers write in far smaller pieces. (A writer held up in the
// middle of one write for longer, on a loaded machine, is not seen.)
inline constexpr std::int64_t write_duration_nanoseconds = 10'000'000;

// The stamp of the open file `fd`, or nothing when fstat refuses.
std::optional<FileStamp> file_stamp(int fd) noexcept;

// The same, taken once the file has been left alone for a moment. A write
// stamps the file when it starts and changes its bytes afterwards, and a file
// system with a coarse clock gives every write of one tick the same time: a
// stamp taken while a write is under way, or in the tick of the last write,
// would not show what follows. So the stamp must be older than a write takes
// and than one tick; the wait is a few hundredths of a second at most, and
// only for a file written just now. Nothing when the file is written all
// that time (or fstat refuses): then no pass over it can be trusted.
std::optional<FileStamp> settled_file_stamp(int fd) noexcept;

}  // namespace ewdeck::textio
