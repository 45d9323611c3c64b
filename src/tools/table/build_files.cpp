#include "tools/table/build_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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
#include "textio/units.h"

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

std::string directory_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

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

// Where the old journal is kept: the name the next copy takes, or, when the
// newest copy already holds exactly its bytes, that copy, and none is made.
// A copy never replaces one that holds other bytes; the journal's lock keeps
// another run from taking the name meanwhile.
struct JournalCopy {
  std::string name;
  bool made = true;
};
JournalCopy journal_copy(const std::string& journal_name, const std::string& journal) {
  const textio::CopyNames names = textio::copy_names(journal_name);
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
    if (same) return {*names.newest, false};
  }
  return {names.next, true};
}

}  // namespace

std::string journal_target(const std::string& journal) {
  std::string path = journal;
  // As many links as the system follows in one open.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::array<char, 4097> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() - 1) return path;
    const std::string_view read(target.data(), static_cast<std::size_t>(length));
    path = read.front() == '/' ? std::string(read) : directory_of(path) + std::string(read);
  }
  return path;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// ".NAME.build-PID-N" beside `final_path`, a new N at each call.
std::string temporary_name(const std::string& final_path) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = final_path.rfind('/');
  return final_path.substr(0, slash + 1) + '.' + final_path.substr(slash + 1) + ".build-" + std::to_string(::getpid()) +
         '-' + std::to_string(counter.fetch_add(1));
}

// A second name for `existing` under a temporary name, open on its
// descriptor; none (fd -1) when the file system cannot link it.
CreatedTemporary link_build_temporary(const std::string& existing, const std::string& final_path) {
  for (;;) {
    const std::string path = temporary_name(final_path);
    // A signal waits until the new name is registered, so that it never leaves it behind.
    const textio::HeldSignals held;
    if (::link(existing.c_str(), path.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const int fd = textio::open_retrying(path.c_str(), O_RDONLY);
    if (fd < 0) {
      ::unlink(path.c_str());
      return {};
    }
    textio::register_leftover(path, fd, textio::Leftover::remove_always);
    return {path, fd, true};
  }
}

CreatedTemporary linked_or_created(const std::string& existing, const std::string& final_path, int unit) {
  CreatedTemporary linked = link_build_temporary(existing, final_path);
  return linked.fd >= 0 ? linked : create_build_temporary(final_path, unit);
}

}  // namespace

CreatedTemporary create_build_temporary(const std::string& final_path, int unit) {
  for (;;) {
    const std::string path = temporary_name(final_path);
    const textio::HeldSignals held;  // until the new file is registered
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

BuildTemporary::BuildTemporary(std::string final_path, int unit, const std::string& existing)
    : BuildTemporary(final_path, unit, linked_or_created(existing, final_path, unit)) {
  if (!linked_) copy_journal(existing, *this);
}

BuildTemporary::BuildTemporary(std::string final_path, int unit, CreatedTemporary created)
    : final_path_(std::move(final_path)),
      unit_(unit),
      path_(std::move(created.path)),
      fd_(created.fd),
      linked_(created.linked) {
  // A new file under a name only this build knows: the session that writes
  // it is its only writer. A second name for an existing file is not ours.
  if (!linked_) textio::note_own_file(fd_);
}

BuildTemporary::~BuildTemporary() {
  take_back();
  remove();
}

void BuildTemporary::release() noexcept {
  textio::forget_leftover(path_);
  // Before its descriptor is closed, while the inode is still this file's;
  // once put in place, the file has a name others may open.
  if (present_ && fd_ >= 0 && !linked_) textio::forget_own_file(fd_);
  if (fd_ >= 0 && !placed_) ::close(fd_);
  if (!placed_) fd_ = -1;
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
  // The new name is registered before the temporary's goes, on the descriptor that keeps the inode this build's.
  textio::register_leftover(final_path_, fd_, textio::Leftover::remove_always);
  placed_ = true;
  remove();
}

void BuildTemporary::take_back() noexcept {
  if (!placed_) return;
  textio::forget_leftover(final_path_);
  struct stat named {};
  struct stat ours {};
  if (::lstat(final_path_.c_str(), &named) == 0 && ::fstat(fd_, &ours) == 0 && named.st_dev == ours.st_dev &&
      named.st_ino == ours.st_ino) {
    ::unlink(final_path_.c_str());
  }
  keep();
}

void BuildTemporary::keep() noexcept {
  if (!placed_) return;
  textio::forget_leftover(final_path_);
  ::close(fd_);
  fd_ = -1;
  placed_ = false;
}

void BuildTemporary::rename_into_place() {
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    throw IoError(creation_error(error), unit_, final_path_, error);
  }
  placed_ = true;
  release();
}

bool BuildTemporary::rename_to(const std::string& path) noexcept {
  if (::rename(path_.c_str(), path.c_str()) != 0) return false;
  release();
  return true;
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

namespace {

// A signal held while the files are put in place: the steps made are undone
// as for a failure, and releasing the signal then ends the run.
struct Interrupted {};

void stop_if_signalled() {
  if (textio::held_signal() != 0) throw Interrupted{};
}

// Writes the bytes of the file at `source` (none: no bytes) into the file at
// `target`, which keeps its inode and every name it has; 0 or the error.
// Cut first, then written, so that what stands meanwhile is a prefix.
int write_in_place(const std::string& target, const std::string* source) {
  const int to = textio::open_retrying(target.c_str(), O_WRONLY);
  if (to < 0) return errno;
  int error = ::ftruncate(to, 0) == 0 ? 0 : errno;
  const int from = source == nullptr || error != 0 ? -1 : textio::open_retrying(source->c_str(), O_RDONLY);
  if (source != nullptr && error == 0 && from < 0) error = errno;
  char block[65536];
  while (from >= 0 && error == 0) {
    const ssize_t got = ::read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    error = textio::write_all(to, std::string_view(block, static_cast<std::size_t>(got)));
  }
  if (from >= 0) ::close(from);
  if (error == 0 && ::fsync(to) != 0 && errno != EINVAL) error = errno;
  if (::close(to) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

// A journal with more than one name is written in place, as a session
// writes it, so that every name still leads to it: renaming a new file over
// one name would split them. The copy kept is then a copy, never another
// name for the file being rewritten; the steps made are undone by writing
// the old bytes back from it.
std::optional<std::string> rewrite_in_place(BuildTemporary& new_deck, BuildTemporary& new_journal, bool keep_old,
                                            const std::string& journal_name) {
  const std::string& journal = new_journal.final_path();
  const JournalCopy copy = keep_old ? journal_copy(journal_name, journal) : JournalCopy{};
  std::optional<BuildTemporary> old_journal;
  if (keep_old && copy.made) {
    old_journal.emplace(copy.name, journal_unit);
    copy_journal(journal, *old_journal);
  }
  new_deck.link_into_place();
  bool rewritten = false;
  try {
    stop_if_signalled();
    rewritten = true;  // from here the journal may hold any part of the new bytes
    if (const int error = write_in_place(journal, &new_journal.path()); error != 0) {
      throw IoError(creation_error(error), journal_unit, journal, error);
    }
    stop_if_signalled();
    if (old_journal) old_journal->rename_into_place();
  } catch (...) {
    // The old bytes stand in the copy made, or in the newest copy that held them already.
    const std::string* const old_bytes = old_journal ? &old_journal->path() : keep_old ? &copy.name : nullptr;
    if (rewritten && write_in_place(journal, old_bytes) != 0) {
      // Even that refused: the old journal stays whole in the temporary copy, never removed.
      if (old_journal) old_journal->release();
      new_deck.keep();
      throw;
    }
    new_deck.take_back();
    throw;
  }
  new_deck.keep();
  new_journal.remove();
  if (!keep_old) return std::nullopt;
  if (old_journal) old_journal->keep();
  return copy.name;
}

std::optional<std::string> put_in_place_held(BuildTemporary& new_deck, BuildTemporary& new_journal,
                                             bool journal_existed, const std::string& journal_name) {
  const std::string& journal = new_journal.final_path();
  const bool unchanged = journal_existed && same_contents(journal, new_journal.path());
  if (unchanged) new_journal.remove();
  struct stat info {};
  const bool old_stated = !unchanged && journal_existed && ::stat(journal.c_str(), &info) == 0;
  const bool keep_old = old_stated && info.st_size > 0;
  if (old_stated && S_ISREG(info.st_mode) && info.st_nlink > 1) {
    return rewrite_in_place(new_deck, new_journal, keep_old, journal_name);
  }
  // The old journal keeps a second name until the new one is in place, so
  // that every step up to the last can be undone: beside the copy's name,
  // which it takes in the last step, and beside the journal (when the two
  // differ, the journal being reached through a link) to be put back there.
  const JournalCopy copy = keep_old ? journal_copy(journal_name, journal) : JournalCopy{};
  const bool make_copy = keep_old && copy.made;
  std::optional<BuildTemporary> old_journal;
  std::optional<BuildTemporary> old_name;
  if (make_copy) old_journal.emplace(copy.name, journal_unit, journal);
  if (!unchanged && journal_existed && (!make_copy || directory_of(copy.name) != directory_of(journal))) {
    old_name.emplace(journal, journal_unit, journal);
  }
  BuildTemporary* const restore = old_name ? &*old_name : old_journal ? &*old_journal : nullptr;

  new_deck.link_into_place();
  try {
    stop_if_signalled();
    if (!unchanged) {
      new_journal.rename_into_place();
      stop_if_signalled();
    }
    if (make_copy) old_journal->rename_into_place();
  } catch (...) {
    // The old journal back under its name (or the new one's name taken back
    // when there was none), then the deck.
    if (!unchanged && !new_journal.present()) {
      if (restore == nullptr) {
        new_journal.take_back();
      } else if (!restore->rename_to(journal)) {
        // Even that refused: the build's deck and journal stay together, and
        // the old journal under its temporary name, never removed.
        restore->release();
        new_journal.keep();
        new_deck.keep();
        throw;
      }
    }
    new_journal.keep();
    new_deck.take_back();
    throw;
  }
  new_deck.keep();
  new_journal.keep();
  if (!keep_old) return std::nullopt;
  if (old_journal) old_journal->keep();
  return copy.name;
}

}  // namespace

std::optional<std::string> put_in_place(BuildTemporary& new_deck, BuildTemporary& new_journal, bool journal_existed,
                                        const std::string& journal) {
  const textio::HeldSignals held;
  try {
    return put_in_place_held(new_deck, new_journal, journal_existed, journal);
  } catch (const Interrupted&) {
    return std::nullopt;  // not reached: the held signal ends the run as `held` is released
  }
}

}  // namespace ewdeck::tools
