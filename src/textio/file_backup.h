// The copies of a whole file kept beside it before the file is cut or
// replaced, so that no record is ever discarded without one.
//
// A copy never replaces a copy that holds other bytes. The first copy of
// NAME is NAME~; every later one is NAME.~N~, N the number after the highest
// already there (gaps are not filled), so NAME~ is the oldest and the highest
// number the newest. When the newest copy already holds exactly the bytes to
// be kept, no other is made: that one is named again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ewdeck::textio {

// What the directory holds of the copies of the file at `path`.
struct CopyNames {
  std::optional<std::string> newest;  // the highest numbered copy, else NAME~, if there is any
  std::string next;                   // the name the next copy takes
};
CopyNames copy_names(const std::string& path);

// When the copy at `copy_path` (a regular file, not followed through a
// link) holds exactly what `fd` holds (the file at `path`): the number of
// records in it, a last one without its line feed counted. A copy that
// cannot be read is not the same. Throws IoError 39 for `unit` naming `path`
// when `fd` cannot be read.
std::optional<std::int64_t> records_if_same(int unit, int fd, const std::string& path, const std::string& copy_path);

// Gives the file `source` the name of a new copy of `path`, never taking a
// name that exists: as a second name (a hard link), or, on a file system
// without them, by renaming it. Returns the name taken, or the errno of the
// refusal with the name that was tried.
struct PlacedCopy {
  std::string name;
  int error = 0;
  bool renamed = false;  // `source` no longer has its own name
};
PlacedCopy place_copy(const std::string& source, const std::string& path);

// A copy kept, and what it holds.
struct KeptCopy {
  std::int64_t records = 0;
  std::string name;
  bool operator==(const KeptCopy&) const = default;
};

// Keeps everything `fd` holds (the file at `path`, which is left unchanged)
// as the newest copy of `path`: written to a temporary in the same directory
// that takes the copy's name once complete, so that a crash or a signal
// never leaves a half copy under a copy's name. A failure throws IoError for
// `unit`: error 39 when the file cannot be read, 38 naming the copy when it
// cannot be written.
KeptCopy keep_backup(int unit, int fd, const std::string& path);

}  // namespace ewdeck::textio
