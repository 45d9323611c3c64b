// An extract's lines as the units read its records, from the whole file read
// at once: a regular file is read in a few large reads into one block, and
// split where it lies, instead of record by record into a copy of each line.
// It is read, not mapped: a mapped file that another program cuts short, or
// a disk that fails under it, stops the process with a signal, where a read
// reports the error as every other read does. The lines are what the records
// read one by one and joined by line feeds would split into.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ewdeck::tools {

// The bytes of a whole regular file, for as long as it lives; none when the
// file is not one or is empty (the caller then reads it by records), or when
// a read failed (`read_error`: its errno, for the caller to report).
class WholeExtract {
 public:
  // Reads the file open on `fd` from its start to its end, as it is then.
  explicit WholeExtract(int fd);

  bool read() const noexcept { return data_ != nullptr && !read_error_; }
  std::optional<int> read_error() const noexcept { return read_error_; }
  std::string_view bytes() const noexcept { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::optional<int> read_error_;
};

// The lines of `bytes`, as textio::RecordReader reads its records (each to
// its line feed, one carriage return dropped, at most `kept` characters, a
// record that is only the end-of-file mark ending the file) and as the
// reading of a whole extract then splits them (one more carriage return
// dropped).
std::vector<std::string_view> extract_lines(std::string_view bytes, std::size_t kept);

}  // namespace ewdeck::tools
