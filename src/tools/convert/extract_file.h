// An extract's lines as the units read its records, from the file's own
// pages: a regular file is mapped, not copied, so that reading a large one
// costs neither a copy nor the fresh pages of a copy (on a million-line
// extract, a quarter of the pages convert touched). The lines are what the
// records read one by one and joined by line feeds would split into.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ewdeck::tools {

// A read-only map of a whole regular file, for as long as it lives; empty
// when the file is not one or cannot be mapped (the caller then reads it by
// records).
class MappedExtract {
 public:
  // Maps the file open on `fd` from its start.
  explicit MappedExtract(int fd) noexcept;
  ~MappedExtract();
  MappedExtract(const MappedExtract&) = delete;
  MappedExtract& operator=(const MappedExtract&) = delete;

  bool mapped() const noexcept { return data_ != nullptr; }
  std::string_view bytes() const noexcept { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// The lines of `bytes`, as textio::RecordReader reads its records (each to
// its line feed, one carriage return dropped, at most `kept` characters, a
// record that is only the end-of-file mark ending the file) and as the
// reading of a whole extract then splits them (one more carriage return
// dropped).
std::vector<std::string_view> extract_lines(std::string_view bytes, std::size_t kept);

}  // namespace ewdeck::tools
