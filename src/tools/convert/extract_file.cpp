#include "tools/convert/extract_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ewdeck::tools {

WholeExtract::WholeExtract(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  // A byte more than its size, so that a file that grew since is seen to
  // have grown; a block not filled with zeros first, since the reads fill it.
  std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
  data_ = std::make_unique_for_overwrite<char[]>(capacity);
  for (;;) {
    if (size_ == capacity) {
      const std::size_t larger = capacity * 2;
      std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(larger);
      std::memcpy(grown.get(), data_.get(), size_);
      data_ = std::move(grown);
      capacity = larger;
    }
    const ssize_t got = ::pread(fd, data_.get() + size_, capacity - size_, static_cast<off_t>(size_));
    if (got > 0) {
      size_ += static_cast<std::size_t>(got);
    } else if (got == 0) {
      return;
    } else if (errno != EINTR) {
      read_error_ = errno;
      return;
    }
  }
}

std::vector<std::string_view> extract_lines(std::string_view bytes, std::size_t kept) {
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / 64 + 1);
  const char* at = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  while (at != end) {
    const void* const found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* const line_end = found != nullptr ? static_cast<const char*>(found) : end;
    std::size_t length = static_cast<std::size_t>(line_end - at);
    if (length > 0 && at[length - 1] == '\r') --length;  // the record's
    if (length == 1 && at[0] == '\x1a') break;
    std::string_view line(at, std::min(length, kept));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // the whole extract's split
    lines.push_back(line);
    at = found != nullptr ? line_end + 1 : end;
  }
  return lines;
}

}  // namespace ewdeck::tools
