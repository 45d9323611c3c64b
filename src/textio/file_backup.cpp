#include "textio/file_backup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "textio/io_error.h"
#include "textio/run_leftovers.h"
#include "textio/system_calls.h"

namespace ewdeck::textio {

namespace {

// The temporary: unlinked on every way out but the rename, also on a signal.
class Temporary {
 public:
  explicit Temporary(const std::string& backup_path) : name_(backup_path + ".XXXXXX") {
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
    if (!kept_) ::unlink(name_.c_str());
    forget_leftover(name_);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  void kept() { kept_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

std::int64_t keep_backup(int unit, int fd, const std::string& path, const std::string& backup_path) {
  const auto write_failed = [&](int error) { throw IoError(ErrorNumber::write_error, unit, backup_path, error); };

  Temporary temporary(backup_path);
  if (temporary.fd() < 0) write_failed(errno);
  struct stat info {};
  // The copy may be read by whoever may read the file.
  if (::fstat(fd, &info) == 0) ::fchmod(temporary.fd(), info.st_mode & 07777);

  std::array<char, 65536> buffer;
  std::int64_t records = 0;
  std::int64_t offset = 0;
  char last = '\n';
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IoError(ErrorNumber::read_error, unit, path, errno);
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < count; ++i) records += buffer[i] == '\n' ? 1 : 0;
    last = buffer[count - 1];
    if (const int error = write_all(temporary.fd(), std::string_view(buffer.data(), count)); error != 0) {
      write_failed(error);
    }
    offset += got;
  }
  if (last != '\n') ++records;  // a last record without its line feed

  // On disk before it takes the name, so that a crash leaves the old copy or the whole new one.
  if (::fsync(temporary.fd()) != 0 && errno != EINVAL) write_failed(errno);
  if (::rename(temporary.name().c_str(), backup_path.c_str()) != 0) write_failed(errno);
  temporary.kept();
  return records;
}

}  // namespace ewdeck::textio
