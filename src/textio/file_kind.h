// The kind of file a journal may be. A journal is read back, rewritten from a
// record onward and cut, so only a regular file can be one: a FIFO would
// swallow the records (or block the run that opens it to read), a device or
// a directory has no records to keep. The kind is looked at before the file
// is opened, so that opening it can never block.
#pragma once

#include <sys/types.h>

#include <string>

namespace ewdeck::textio {

// The errno that refuses a file of mode `mode` as a journal (EISDIR for a
// directory, ESPIPE for a FIFO, a device or a socket), or 0 for a regular file.
int journal_kind_error(mode_t mode) noexcept;

// Throws IoError 30 (open failure) for `unit`, naming `shown`, when the file
// at `path` (followed through links) is there and is not a regular file.
void require_journal_kind(const std::string& path, int unit, const std::string& shown);

}  // namespace ewdeck::textio
