#include "textio/file_kind.h"

#include <sys/stat.h>

#include <cerrno>

#include "textio/io_error.h"

namespace ewdeck::textio {

int journal_kind_error(mode_t mode) noexcept {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : ESPIPE;
}

void require_journal_kind(const std::string& path, int unit, const std::string& shown) {
  struct stat info {};
  // A missing file, or one that cannot be looked at, is left to the open to report.
  if (::stat(path.c_str(), &info) != 0) return;
  if (const int error = journal_kind_error(info.st_mode); error != 0) {
    throw IoError(ErrorNumber::open_failure, unit, shown, error);
  }
}

}  // namespace ewdeck::textio
