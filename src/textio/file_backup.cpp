#include "textio/file_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

#include "textio/io_error.h"
#include "textio/run_leftovers.h"
#include "textio/system_calls.h"

namespace ewdeck::textio {

namespace {

using Block = std::array<char, 65536>;

std::string numbered(const std::string& path, std::int64_t number) {
  return path + ".~" + std::to_string(number) + "~";
}

// The number of a name NAME.~N~ written as this program writes it (no sign,
// no leading zero), or nothing for any other name.
std::optional<std::int64_t> copy_number(std::string_view entry, std::string_view base) {
  if (!entry.starts_with(base)) return std::nullopt;
  entry.remove_prefix(base.size());
  if (!entry.starts_with(".~") || !entry.ends_with('~') || entry.size() < 4) return std::nullopt;
  const std::string_view digits = entry.substr(2, entry.size() - 3);
  if (digits.front() == '0') return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The highest number must leave room for the next one.
  if (error != std::errc() || end != digits.data() + digits.size() ||
      number == std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return number;
}

bool name_taken(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0;
}

// The highest copy number in the directory; where the directory may not be
// listed, the last of an unbroken run from 1 (a later name is never taken:
// place_copy links, and a link does not replace).
std::int64_t highest_copy_number(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string_view base =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  std::int64_t highest = 0;
  DIR* const listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    while (name_taken(numbered(path, highest + 1))) ++highest;
    return highest;
  }
  while (const dirent* const entry = ::readdir(listing)) {
    if (const std::optional<std::int64_t> number = copy_number(entry->d_name, base))
      highest = std::max(highest, *number);
  }
  ::closedir(listing);
  return highest;
}

std::int64_t line_feeds(std::string_view bytes) {
  return static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Reads `fd` from `offset`, retrying interrupted reads; throws 39 for a refusal.
std::size_t read_block(int unit, int fd, const std::string& path, std::int64_t offset, Block& block) {
  for (;;) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw IoError(ErrorNumber::read_error, unit, path, errno);
  }
}

// Fills `into` with up to `wanted` bytes of `fd` (reads may come short).
std::size_t read_fully(int fd, char* into, std::size_t wanted) {
  std::size_t have = 0;
  while (have < wanted) {
    const ssize_t got = ::read(fd, into + have, wanted - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have;
}

// The temporary: unlinked on every way out but a rename, also on a signal.
class Temporary {
 public:
  explicit Temporary(const std::string& copy_path) : name_(copy_path + ".XXXXXX") {
    std::vector<char> pattern(name_.begin(), name_.end());
    pattern.push_back('\0');
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) return;
    name_.assign(pattern.data());
    register_leftover(name_, fd_, Leftover::remove_always);
  }
  ~Temporary() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (!renamed_) ::unlink(name_.c_str());
    forget_leftover(name_);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  void renamed() { renamed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

CopyNames copy_names(const std::string& path) {
  const std::int64_t highest = highest_copy_number(path);
  const std::string first = path + '~';
  if (highest > 0) return {numbered(path, highest), numbered(path, highest + 1)};
  if (name_taken(first)) return {first, numbered(path, 1)};
  return {std::nullopt, first};
}

std::optional<std::int64_t> records_if_same(int unit, int fd, const std::string& path, const std::string& copy_path) {
  const int copy = open_retrying(copy_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (copy < 0) return std::nullopt;
  struct stat info {};
  bool same = ::fstat(copy, &info) == 0 && S_ISREG(info.st_mode);
  Block ours;
  Block theirs;
  std::int64_t records = 0;
  std::int64_t offset = 0;
  char last = '\n';
  try {
    while (same) {
      const std::size_t got = read_block(unit, fd, path, offset, ours);
      if (got == 0) {
        same = read_fully(copy, theirs.data(), 1) == 0;
        break;
      }
      const std::string_view bytes(ours.data(), got);
      same = read_fully(copy, theirs.data(), got) == got && bytes == std::string_view(theirs.data(), got);
      records += line_feeds(bytes);
      last = bytes.back();
      offset += static_cast<std::int64_t>(got);
    }
  } catch (...) {
    ::close(copy);
    throw;
  }
  ::close(copy);
  if (!same) return std::nullopt;
  return last == '\n' ? records : records + 1;  // a last record without its line feed
}

PlacedCopy place_copy(const std::string& source, const std::string& path) {
  std::string name;
  // A name that appears between the look and the link is passed over; the
  // journal's lock keeps other runs out, so this is for other programs.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = copy_names(path).next;
    if (::link(source.c_str(), name.c_str()) == 0) return {name, 0, false};
    const int error = errno;
    if (error == EEXIST) continue;
    // A file system without second names: the copy's name is free, so a
    // rename replaces nothing.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK) {
      if (name_taken(name)) continue;
      if (::rename(source.c_str(), name.c_str()) == 0) return {name, 0, true};
      return {name, errno, false};
    }
    return {name, error, false};
  }
  return {name, EEXIST, false};
}

KeptCopy keep_backup(int unit, int fd, const std::string& path) {
  const CopyNames names = copy_names(path);
  if (names.newest) {
    if (const std::optional<std::int64_t> records = records_if_same(unit, fd, path, *names.newest)) {
      return {*records, *names.newest};
    }
  }
  const auto write_failed = [&](const std::string& name, int error) {
    throw IoError(ErrorNumber::write_error, unit, name, error);
  };

  Temporary temporary(names.next);
  if (temporary.fd() < 0) write_failed(names.next, errno);
  struct stat info {};
  // The copy may be read by whoever may read the file, and is no more than a
  // copy: never set-user-ID, set-group-ID or sticky.
  if (::fstat(fd, &info) == 0) ::fchmod(temporary.fd(), info.st_mode & 0777);

  Block block;
  std::int64_t records = 0;
  std::int64_t offset = 0;
  char last = '\n';
  for (;;) {
    const std::size_t got = read_block(unit, fd, path, offset, block);
    if (got == 0) break;
    const std::string_view bytes(block.data(), got);
    records += line_feeds(bytes);
    last = bytes.back();
    if (const int error = write_all(temporary.fd(), bytes); error != 0) write_failed(names.next, error);
    offset += static_cast<std::int64_t>(got);
  }
  if (last != '\n') ++records;  // a last record without its line feed

  // On disk before it takes the name, so that a crash leaves a whole copy or none.
  if (::fsync(temporary.fd()) != 0 && errno != EINVAL) write_failed(names.next, errno);
  const PlacedCopy placed = place_copy(temporary.name(), path);
  if (placed.error != 0) write_failed(placed.name, placed.error);
  if (placed.renamed) temporary.renamed();
  return {records, placed.name};
}

}  // namespace ewdeck::textio
