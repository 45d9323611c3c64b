#include "textio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "textio/exit_status.h"
#include "textio/file_backup.h"
#include "textio/file_kind.h"
#include "textio/file_lock.h"
#include "textio/file_names.h"
#include "textio/run_leftovers.h"
#include "textio/system_calls.h"

namespace ewdeck::textio {

namespace {

constexpr int line_list_unit = 10;

// How often an exclusive open is made again when its file lost its name
// before the lock was taken: another run renaming a new file in each time
// is another run at work on the file.
constexpr int lock_attempts = 5;

bool is_console(int unit) { return unit == console_output_unit || unit == console_input_unit; }

// What a unit opened for buffered writes gathers before it writes.
constexpr std::size_t buffered_bytes = std::size_t{1} << 14;

// As much of `bytes` as the file takes at `offset`, reporting nothing.
void write_quietly(int fd, std::string_view bytes, std::int64_t offset) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

bool permission_refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Kinds of file that cannot be cut (devices, pipes): the cut is simply not theirs to do.
bool truncation_unsupported(int error) {
  return error == EINVAL || error == ESPIPE || error == ENOTSUP || error == EOPNOTSUPP;
}

int open_file(const std::string& path, int flags) { return open_retrying(path.c_str(), flags); }

// Opens under a status. `created` tells whether this open made the file: an
// "unknown" file is first looked for and only then created exclusively, so
// that a file another process makes meanwhile is never taken for our own.
int open_with_status(const std::string& path, int access, FileStatus status, bool& created) {
  created = false;
  if (status == FileStatus::old_file) return open_file(path, access);
  if (status == FileStatus::new_file) {
    const int fd = open_file(path, access | O_CREAT | O_EXCL);
    created = fd >= 0;
    return fd;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = open_file(path, access);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open_file(path, access | O_CREAT | O_EXCL);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  // Still there and not there: a symbolic link to a missing file, which the plain create follows.
  return open_file(path, access | O_CREAT);
}

struct flock lock_of_byte_one(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 1;
  lock.l_len = 1;
  return lock;
}

void release_lock(const UnitState& unit) noexcept {
  if (unit.exclusive) unlock_exclusive(unit.fd);
  if (!unit.locked) return;
  struct flock lock = lock_of_byte_one(F_UNLCK);
  ::fcntl(unit.fd, F_SETLK, &lock);
}

// The files note_own_file was told of; a build's threads each create theirs.
struct OwnFile {
  int fd = -1;  // the descriptor it was noted on, open until it is forgotten
  dev_t device = 0;
  ino_t inode = 0;
  bool claimed = false;  // a unit was opened on it
};
struct OwnFiles {
  std::mutex mutex;
  std::vector<OwnFile> files;
};
OwnFiles& own_files() {
  static OwnFiles registry;
  return registry;
}

bool same_file(const OwnFile& file, const struct stat& info) {
  return file.device == info.st_dev && file.inode == info.st_ino;
}

// Whether the file opened is one of the run's own, not yet claimed by
// another unit; it is claimed now.
bool claim_own_file(const struct stat& info) {
  OwnFiles& registry = own_files();
  const std::lock_guard lock(registry.mutex);
  const auto found = std::find_if(registry.files.begin(), registry.files.end(),
                                  [&](const OwnFile& file) { return same_file(file, info); });
  if (found == registry.files.end() || found->claimed) return false;
  found->claimed = true;
  return true;
}

}  // namespace

void note_own_file(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  OwnFiles& registry = own_files();
  const std::lock_guard lock(registry.mutex);
  try {
    registry.files.push_back(OwnFile{fd, info.st_dev, info.st_ino, false});
  } catch (...) {
    // Not noted: the file is cut as any other.
  }
}

void forget_own_file(int fd) noexcept {
  OwnFiles& registry = own_files();
  const std::lock_guard lock(registry.mutex);
  // By the descriptor, which no other open file has meanwhile.
  std::erase_if(registry.files, [&](const OwnFile& file) { return file.fd == fd; });
}

FileStatus file_status(std::string_view word) {
  if (same_word(word, "old")) return FileStatus::old_file;
  if (same_word(word, "new")) return FileStatus::new_file;
  if (same_word(word, "unknown")) return FileStatus::unknown;
  throw std::invalid_argument("file status must be old, new or unknown");
}

Units::Units(int console_input_fd, int console_output_fd)
    : console_input_fd_(console_input_fd), console_output_fd_(console_output_fd) {}

Units::~Units() { close_all_quietly(); }

void Units::open_unit(const OpenRequest& request) { open_unit(request, std::nullopt); }

void Units::open_unit(const OpenRequest& request, std::optional<std::string_view> shown_as) {
  const int number = request.number;
  close_unit(number);

  const std::string name_text = request.name ? std::string(*request.name) : default_unit_name(number);
  std::optional<std::string> resolved = resolve_path(name_text);
  if (!resolved) throw IoError(ErrorNumber::file_name_error, number, std::string(unknown_path));
  std::string& path = *resolved;
  // The operating system would silently open a shorter name.
  if (path.find('\0') != std::string::npos) throw IoError(ErrorNumber::file_name_error, number, path);
  std::string shown = path;
  if (shown_as) shown = resolve_path(*shown_as).value_or(path);

  // The line list is only ever read, whatever the caller asks.
  // Looked at before the open, which would block on a FIFO opened to read.
  if (request.must_be_regular) require_journal_kind(path, number, shown);
  bool read_only = false;
  bool created = false;
  int fd = -1;
  struct stat info {};
  for (int attempt = 1;; ++attempt) {
    read_only = request.read_only || number == line_list_unit;
    fd = open_with_status(path, read_only ? O_RDONLY : O_RDWR, request.status, created);
    if (fd < 0 && !read_only && permission_refused(errno)) {
      // A file we may only read is still useful (a model file, a journal to
      // replay); the refusal is then reported at the first write.
      read_only = true;
      fd = open_with_status(path, O_RDONLY, request.status, created);
    }
    if (fd < 0) {
      const int error = errno;
      throw IoError(open_error(error), number, shown, error);
    }
    // At once, so that every failure from here on leaves no empty file behind.
    if (created && request.remove_if_left_empty) register_leftover(path, fd, Leftover::remove_if_empty);

    if (::fstat(fd, &info) != 0) {
      const int error = errno;
      ::close(fd);
      throw IoError(ErrorNumber::open_failure, number, shown, error);
    }
    // And again on what was opened, in case another kind of file took the name meanwhile.
    if (const int error = request.must_be_regular ? journal_kind_error(info.st_mode) : 0; error != 0) {
      ::close(fd);
      throw IoError(ErrorNumber::open_failure, number, shown, error);
    }

    if (request.shared) {
      struct flock lock = lock_of_byte_one(F_RDLCK);
      int locked = 0;
      do {
        locked = ::fcntl(fd, F_SETLK, &lock);
      } while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const int error = errno;
        ::close(fd);
        const bool held_elsewhere = error == EACCES || error == EAGAIN;
        throw IoError(held_elsewhere ? ErrorNumber::file_locked : ErrorNumber::open_failure, number, shown, error);
      }
    }

    if (!request.exclusive) break;
    if (const int error = lock_exclusively(fd); error != 0) {
      ::close(fd);
      throw IoError(lock_error(error), number, path, error);
    }
    // Another run may have renamed its file over the name between our open
    // and our lock: the lock must hold the file the name leads to, or what
    // this run writes goes to a file nobody will find.
    if (names_locked_file(path.c_str(), info)) break;
    if (created) forget_leftover(path);  // that file has lost its name; nothing is left to remove
    ::close(fd);
    if (attempt == lock_attempts) throw IoError(ErrorNumber::file_locked, number, path, EWOULDBLOCK);
  }

  UnitState unit;
  unit.number = number;
  unit.path = std::move(shown);
  unit.read_only = read_only;
  unit.regular = S_ISREG(info.st_mode);
  unit.seekable = unit.regular || S_ISBLK(info.st_mode);
  unit.cut_on_next_write = unit.regular;
  unit.position = 0;
  // Only the run's own file has a known end. Any other is cut as ever, even
  // one this open created: another process may open it by its name.
  if (unit.regular && !read_only && claim_own_file(info)) unit.known_end = static_cast<std::int64_t>(info.st_size);
  unit.locked = request.shared;
  unit.exclusive = request.exclusive;
  unit.backup_before_cut = request.backup_before_cut;
  unit.record_length = request.record_length;
  unit.kept_columns = request.kept_columns;
  unit.buffered = request.buffered_writes && unit.regular;
  unit.fd = fd;
  unit.owns_fd = true;
  last_state_ = nullptr;
  units_.insert_or_assign(number, std::move(unit));
}

void Units::script_console(std::vector<std::string> answer_lines) { script_console(std::move(answer_lines), {}); }

void Units::script_console(std::vector<std::string> answer_lines, std::vector<std::optional<float>> read_as) {
  console_script_ = std::move(answer_lines);
  console_script_next_ = 0;
  console_script_read_as_ = std::move(read_as);
}

std::optional<Units::ScriptedLine> Units::next_scripted_line() const noexcept {
  if (!console_script_ || console_script_next_ == console_script_->size()) return std::nullopt;
  ScriptedLine next{(*console_script_)[console_script_next_], std::nullopt};
  if (console_script_next_ < console_script_read_as_.size())
    next.read_as = console_script_read_as_[console_script_next_];
  return next;
}

void Units::put_record(int unit, std::string_view chars, bool line_end) {
  if (discards_records(unit)) return;
  UnitState& state_of_unit = state(unit);
  if (state_of_unit.read_only) fail(ErrorNumber::write_to_read_only, unit);

  // A last line read without its line feed is ended first, so that this
  // record starts a line of its own.
  const bool end_last_line = state_of_unit.reader && state_of_unit.reader->last_record_unterminated();
  const std::size_t size = (end_last_line ? 1 : 0) + chars.size() + (line_end ? 1 : 0);
  const auto add_record = [&](std::string& bytes) {
    if (end_last_line) bytes += '\n';
    bytes += chars;
    if (line_end) bytes += '\n';
  };

  if (state_of_unit.buffered) {
    // Gathered while the records follow each other, straight into the pending bytes.
    if (!state_of_unit.pending.empty() &&
        state_of_unit.pending_at + static_cast<std::int64_t>(state_of_unit.pending.size()) != state_of_unit.position) {
      flush(state_of_unit);
    }
    if (state_of_unit.pending.empty()) state_of_unit.pending_at = state_of_unit.position;
    add_record(state_of_unit.pending);
    if (state_of_unit.cut_on_next_write) state_of_unit.pending_cut = true;
  } else {
    std::string& bytes = state_of_unit.write_buffer;
    bytes.clear();
    add_record(bytes);
    // Cut first, then write: a run stopped between the two leaves whole
    // records, never this record followed by what is left of the old file.
    if (state_of_unit.cut_on_next_write) cut_after(state_of_unit, state_of_unit.position);
    write_out(state_of_unit, state_of_unit.position, bytes);
  }
  state_of_unit.position += static_cast<std::int64_t>(size);
  if (state_of_unit.reader) {
    if (state_of_unit.seekable) {
      state_of_unit.reader->reset(state_of_unit.position);
    } else {
      state_of_unit.reader->line_end_written();
    }
  }

  state_of_unit.cut_on_next_write = false;
  if (state_of_unit.pending.size() >= buffered_bytes) flush(state_of_unit);
}

void Units::put_records(int unit, std::string_view records) {
  UnitState* gathering = nullptr;
  if (!discards_records(unit)) {
    UnitState& state_of_unit = state(unit);
    if (state_of_unit.buffered && !state_of_unit.reader && !state_of_unit.read_only) gathering = &state_of_unit;
  }
  while (!records.empty()) {
    const std::size_t line_feed = records.find('\n');
    const std::size_t size = line_feed == std::string_view::npos ? records.size() : line_feed + 1;
    if (gathering == nullptr) {
      put_record(unit, records.substr(0, line_feed), line_feed != std::string_view::npos);
    } else {
      // What put_record does for such a unit, record by record, so that the
      // records reach the file in the same writes.
      UnitState& u = *gathering;
      if (!u.pending.empty() && u.pending_at + static_cast<std::int64_t>(u.pending.size()) != u.position) flush(u);
      if (u.pending.empty()) u.pending_at = u.position;
      u.pending.append(records.data(), size);
      if (u.cut_on_next_write) u.pending_cut = true;
      u.position += static_cast<std::int64_t>(size);
      u.cut_on_next_write = false;
      if (u.pending.size() >= buffered_bytes) flush(u);
    }
    records.remove_prefix(size);
  }
}

void Units::cut_after(UnitState& unit, std::int64_t end) {
  // Nothing of the file lies at or after `end` (a file just created, say):
  // the cut would leave it as it is, so what the write after it leaves is
  // still whole records. Spared, as on some file systems a cut to nothing
  // also makes the file's close start writing it back.
  if (unit.known_end == end) return;
  int result = 0;
  do {
    result = ::ftruncate(unit.fd, static_cast<off_t>(end));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    if (unit.known_end) unit.known_end = end;
    return;
  }
  unit.known_end.reset();
  if (!truncation_unsupported(errno)) fail(ErrorNumber::write_error, unit.number, errno);
}

void Units::flush(UnitState& unit) {
  if (unit.pending.empty() && !unit.pending_cut) return;
  // Taken out first: a write that fails leaves nothing pending.
  std::string pending;
  pending.swap(unit.pending);
  const bool cut = unit.pending_cut;
  unit.pending_cut = false;
  // Cut where the records begin before they are written, as put_record does.
  if (cut) cut_after(unit, unit.pending_at);
  write_out(unit, unit.pending_at, pending);
  // Its room is kept for the records that follow, not grown again from nothing.
  pending.clear();
  if (unit.pending.empty()) unit.pending.swap(pending);
}

void Units::write_out(UnitState& unit, std::int64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const char* const from = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    const ssize_t written =
        unit.seekable ? ::pwrite(unit.fd, from, left, static_cast<off_t>(offset + static_cast<std::int64_t>(done)))
                      : ::write(unit.fd, from, left);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    const int error = written < 0 ? errno : EIO;
    unit.known_end.reset();  // whatever reached the file, its end is not known any more
    // Part of the record may have reached the file (a full disk, the file-size
    // limit). A cut record would read back as another value, so the file ends
    // where the record began; what lay after that would have been cut anyway.
    if (done > 0 && unit.regular) {
      while (::ftruncate(unit.fd, static_cast<off_t>(offset)) != 0 && errno == EINTR) {
      }
    }
    fail(ErrorNumber::write_error, unit.number, error);
  }
  if (unit.known_end) unit.known_end = std::max(*unit.known_end, offset + static_cast<std::int64_t>(bytes.size()));
}

std::optional<std::string_view> Units::fetch_record(int unit) {
  if (unit == console_input_unit && console_script_) {
    if (console_script_next_ == console_script_->size()) return std::nullopt;
    return (*console_script_)[console_script_next_++];
  }
  UnitState& state_of_unit = state(unit);
  flush(state_of_unit);  // a read sees every record written
  if (!state_of_unit.reader) {
    state_of_unit.reader = std::make_unique<RecordReader>(state_of_unit.fd, state_of_unit.seekable,
                                                          state_of_unit.position, RecordReader::default_block,
                                                          RecordReader::unbounded, state_of_unit.kept_columns);
  }
  const RecordReader::Fetched fetched = state_of_unit.reader->next();
  if (fetched.kind == RecordReader::Fetched::Kind::os_error) fail(ErrorNumber::read_error, unit, fetched.os_error);
  state_of_unit.position = state_of_unit.reader->position();
  if (fetched.kind == RecordReader::Fetched::Kind::end_of_file) return std::nullopt;
  return fetched.chars;
}

std::uint64_t Units::fetched_length(int unit) const {
  const UnitState* const found = find(unit);
  return found != nullptr && found->reader ? found->reader->last_length() : 0;
}

void Units::reposition(UnitState& unit, std::int64_t offset) {
  flush(unit);
  // Streams read and write through the descriptor's own offset; only a file
  // that accepts lseek can go back.
  if (!unit.seekable && ::lseek(unit.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    fail(ErrorNumber::rewind_error, unit.number, errno);
  }
  unit.position = offset;
  if (unit.reader) unit.reader->reset(offset);
  unit.cut_on_next_write = unit.regular;
}

void Units::rewind_unit(int unit) {
  const auto found = units_.find(unit);
  if (found == units_.end()) return;
  reposition(found->second, 0);
}

std::optional<KeptCopy> Units::keep_before_cut(int unit) {
  UnitState& kept = state(unit);
  if (!kept.backup_before_cut || !kept.cut_on_next_write || kept.read_only || !kept.regular) return std::nullopt;
  flush(kept);  // the file's size with every record written
  struct stat info {};
  if (::fstat(kept.fd, &info) != 0) fail(ErrorNumber::read_error, unit, errno);
  if (info.st_size <= kept.position) return std::nullopt;
  return keep_backup(unit, kept.fd, kept.path);
}

bool Units::console_is_terminal() const {
  // Scripted answers come from no terminal, whatever the descriptor is; and
  // a build asks this for every line of every star's deck.
  return !console_script_ && ::isatty(console_input_fd_) == 1;
}

UnitMark Units::mark(int unit) { return UnitMark{state(unit).position}; }

void Units::return_to(int unit, UnitMark mark) { reposition(state(unit), mark.position); }

void Units::close_unit(int unit) {
  const auto found = units_.find(unit);
  if (found == units_.end()) return;
  flush(found->second);
  UnitState closing = std::move(found->second);
  last_state_ = nullptr;
  units_.erase(found);

  release_lock(closing);
  if (!closing.owns_fd || closing.fd <= 2 || closing.fd == console_input_fd_ || closing.fd == console_output_fd_) {
    return;
  }
  // Linux releases the descriptor even when close reports EINTR; retrying could close another file.
  if (::close(closing.fd) != 0 && errno != EINTR) {
    throw IoError(ErrorNumber::close_error, unit, std::move(closing.path), errno);
  }
}

int Units::end_run() {
  while (!units_.empty()) close_unit(units_.begin()->first);
  return exit_code(ExitStatus::success);
}

void Units::close_all_quietly() noexcept {
  for (auto& [number, unit] : units_) {
    // What a buffered unit still holds is written, as far as the file takes it.
    if (unit.buffered) write_quietly(unit.fd, unit.pending, unit.pending_at);
    release_lock(unit);
    if (unit.owns_fd && unit.fd > 2 && unit.fd != console_input_fd_ && unit.fd != console_output_fd_) {
      ::close(unit.fd);
    }
  }
  last_state_ = nullptr;
  units_.clear();
}

const UnitState* Units::find(int unit) const {
  const auto found = units_.find(unit);
  return found == units_.end() ? nullptr : &found->second;
}

void Units::fail(ErrorNumber number, int unit, std::optional<int> os_error) {
  std::string path(unknown_path);
  if (const auto found = units_.find(unit); found != units_.end()) {
    path = found->second.path;
  } else if (is_console(unit)) {
    path = connect_console(unit).path;
  }
  throw IoError(number, unit, std::move(path), os_error);
}

UnitState& Units::state(int unit) {
  if (last_state_ != nullptr && last_state_->number == unit) return *last_state_;
  if (const auto found = units_.find(unit); found != units_.end()) {
    last_state_ = &found->second;
    return found->second;
  }
  if (is_console(unit)) return connect_console(unit);
  fail(ErrorNumber::open_failure, unit);
}

UnitState& Units::connect_console(int unit) {
  UnitState console;
  console.number = unit;
  console.fd = unit == console_input_unit ? console_input_fd_ : console_output_fd_;
  console.owns_fd = false;
  const char* terminal = ::isatty(console.fd) ? ::ttyname(console.fd) : nullptr;
  console.path = terminal != nullptr ? std::string(terminal)
                                     : "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(console.fd);
  last_state_ = nullptr;
  return units_.insert_or_assign(unit, std::move(console)).first->second;
}

}  // namespace ewdeck::textio
