// A copy of a whole file kept beside it before the file is cut or
// overwritten, so that no record is ever discarded without one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ewdeck::textio {

// The name a file's copy is kept under: the file's own with "~" after it.
inline std::string backup_name(std::string_view path) { return std::string(path) + '~'; }

// Copies everything `fd` holds (the file at `path`, which is left unchanged)
// to `backup_path`, through a temporary in the same directory that is renamed
// into place once complete: a crash or a signal never leaves a half copy
// under that name, and an older copy is replaced only by a whole new one.
// Returns the number of records copied. A failure throws IoError for `unit`:
// error 39 when the file cannot be read, 38 naming `backup_path` when the copy
// cannot be written.
std::int64_t keep_backup(int unit, int fd, const std::string& path, const std::string& backup_path);

}  // namespace ewdeck::textio
