#include "tools/table/build_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "deck/deck_records.h"
#include "textio/file_backup.h"
#include "textio/file_lock.h"
#include "textio/io_error.h"
#include "textio/run_leftovers.h"
#include "textio/system_calls.h"

namespace ewdeck::tools {

namespace {

using deck::journal_unit;
using textio::ErrorNumber;
using textio::IoError;

// As an open is refused, but a full disk is a failed write: the temporary is
// new, so ENOSPC can only mean there is no room for it.
ErrorNumber creation_error(int error) {
  return error == ENOSPC || error == EDQUOT ? ErrorNumber::write_error : textio::open_error(error);
}

bool same_contents(const std::string& a, const std::string& b) {
  const int fa = textio::open_retrying(a.c_str(), O_RDONLY);
  const int fb = textio::open_retrying(b.c_str(), O_RDONLY);
  bool same = fa >= 0 && fb >= 0;
  char ba[8192];
  char bb[8192];
  while (same) {
    const ssize_t na = ::read(fa, ba, sizeof ba);
    ssize_t nb = 0;
    // Fill the second block to the same length (reads may come short).
    while (na > 0 && nb < na) {
      const ssize_t got = ::read(fb, bb + nb, static_cast<std::size_t>(na - nb));
      if (got <= 0) break;
      nb += got;
    }
    if (na < 0 || na != nb) {
      same = na == 0 && ::read(fb, bb, 1) == 0;
      break;
    }
    if (na == 0) {
      same = ::read(fb, bb, 1) == 0;
      break;
    }
    same = std::string_view(ba, static_cast<std::size_t>(na)) == std::string_view(bb, static_cast<std::size_t>(nb));
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// The journal as its newest copy (file_backup.h), the same rule as a
// session's. The journal keeps its name throughout: the copy is a second name
// for it, and the rename of the new journal replaces the name in one step. A
// newest copy that holds the same bytes already is named again instead.
std::string keep_journal_copy(const std::string& journal) {
  const textio::CopyNames names = textio::copy_names(journal);
  if (names.newest) {
    const int fd = textio::open_retrying(journal.c_str(), O_RDONLY);
    if (fd < 0) {
      const int error = errno;
      throw IoError(creation_error(error), journal_unit, journal, error);
    }
    std::optional<std::int64_t> same;
    try {
      same = textio::records_if_same(journal_unit, fd, journal, *names.newest);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    if (same) return *names.newest;
  }
  const textio::PlacedCopy placed = textio::place_copy(journal, journal);
  if (placed.error != 0) throw IoError(creation_error(placed.error), journal_unit, placed.name, placed.error);
  return placed.name;
}

}  // namespace

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

CreatedTemporary create_build_temporary(const std::string& final_path, int unit) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = final_path.rfind('/');
  const std::string directory = final_path.substr(0, slash + 1);
  const std::string name = final_path.substr(slash + 1);
  for (;;) {
    const std::string path =
        directory + '.' + name + ".build-" + std::to_string(::getpid()) + '-' + std::to_string(counter.fetch_add(1));
    const int fd = textio::open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      textio::register_leftover(path, fd, textio::Leftover::remove_always);
      return {path, fd};
    }
    if (errno == EEXIST) continue;
    const int error = errno;
    throw IoError(creation_error(error), unit, final_path, error);
  }
}

BuildTemporary::BuildTemporary(std::string final_path, int unit)
    : BuildTemporary(final_path, unit, create_build_temporary(final_path, unit)) {}

BuildTemporary::BuildTemporary(std::string final_path, int unit, CreatedTemporary created)
    : final_path_(std::move(final_path)), unit_(unit), path_(std::move(created.path)), fd_(created.fd) {}

BuildTemporary::~BuildTemporary() { remove(); }

void BuildTemporary::release() noexcept {
  textio::forget_leftover(path_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  present_ = false;
}

void BuildTemporary::remove() noexcept {
  if (present_) ::unlink(path_.c_str());
  release();
}

void BuildTemporary::link_into_place() {
  if (::link(path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    throw IoError(error == EEXIST ? ErrorNumber::cannot_overwrite : creation_error(error), unit_, final_path_, error);
  }
  remove();
}

void BuildTemporary::rename_into_place() {
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    throw IoError(creation_error(error), unit_, final_path_, error);
  }
  release();
}

JournalLock::JournalLock(const std::string& journal_path) {
  fd_ = textio::open_retrying(journal_path.c_str(), O_RDWR);
  if (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable_ = false;
    fd_ = textio::open_retrying(journal_path.c_str(), O_RDONLY);
  }
  if (fd_ < 0) {
    const int error = errno;
    if (error == ENOENT) return;  // no journal yet: nothing to lock
    throw IoError(creation_error(error), journal_unit, journal_path, error);
  }
  if (const int error = textio::lock_exclusively(fd_); error != 0) {
    ::close(fd_);
    fd_ = -1;
    throw IoError(textio::lock_error(error), journal_unit, journal_path, error);
  }
}

JournalLock::~JournalLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void copy_journal(const std::string& journal_path, const BuildTemporary& new_journal) {
  const auto fail = [&](int error) -> void {
    throw IoError(error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO ? ErrorNumber::write_error
                                                                                       : ErrorNumber::read_error,
                  journal_unit, journal_path, error);
  };
  const int from = textio::open_retrying(journal_path.c_str(), O_RDONLY);
  if (from < 0) {
    if (errno == ENOENT) return;
    fail(errno);
  }
  const int to = textio::open_retrying(new_journal.path().c_str(), O_WRONLY);
  if (to < 0) {
    const int error = errno;
    ::close(from);
    fail(error);
  }
  struct stat info {};
  int error = 0;
  if (::fstat(from, &info) == 0) ::fchmod(to, info.st_mode & 0777);  // never set-user-ID, set-group-ID or sticky
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    error = textio::write_all(to, std::string_view(block, static_cast<std::size_t>(got)));
    if (error != 0) break;
  }
  ::close(from);
  if (::close(to) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) fail(error);
}

std::optional<std::string> replace_journal(BuildTemporary& new_journal, bool journal_existed) {
  const std::string& journal = new_journal.final_path();
  if (journal_existed && same_contents(journal, new_journal.path())) {
    new_journal.remove();
    return std::nullopt;
  }
  std::optional<std::string> kept;
  struct stat info {};
  if (journal_existed && ::stat(journal.c_str(), &info) == 0 && info.st_size > 0) {
    kept = keep_journal_copy(journal);
  }
  new_journal.rename_into_place();
  return kept;
}

}  // namespace ewdeck::tools
