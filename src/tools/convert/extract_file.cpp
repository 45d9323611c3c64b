#include "tools/convert/extract_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace ewdeck::tools {

MappedExtract::MappedExtract(int fd) noexcept {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  const auto size = static_cast<std::size_t>(info.st_size);
  // Populated at once: its pages are in the page cache after a write or a first read, and are mapped in one call.
  void* const data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) return;
  ::madvise(data, size, MADV_SEQUENTIAL);
  data_ = data;
  size_ = size;
}

MappedExtract::~MappedExtract() {
  if (data_ != nullptr) ::munmap(data_, size_);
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
