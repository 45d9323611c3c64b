// Buffered record reading: large block reads, records handed out as views into
// the buffer, no allocation per record. This is the line-list search's hot path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ewdeck::textio {

class RecordReader {
 public:
  static constexpr std::size_t default_block = std::size_t{1} << 20;

  // Reads fd from byte offset `start`; pread on a seekable file, read otherwise.
  RecordReader(int fd, bool seekable, std::int64_t start, std::size_t block = default_block);

  struct Fetched {
    enum class Kind { record, end_of_file, os_error } kind;
    std::string_view chars;  // the record without its line end; valid until the next call
    int os_error = 0;
  };

  // Next record: up to the next line feed (consumed), one trailing carriage
  // return dropped; a last line without line feed is a record; a record that is
  // exactly 0x1A is consumed and reported as end of file.
  Fetched next();

  // Byte offset of the next record in the file.
  std::int64_t position() const noexcept;
  // True when the last record handed out ended at end of file without a line feed.
  bool last_record_unterminated() const noexcept { return unterminated_; }
  // A line end has since been written after that record.
  void line_end_written() noexcept { unterminated_ = false; }
  // Forget the buffer and continue reading at `offset`.
  void reset(std::int64_t offset);

 private:
  bool fill(int& os_error);

  int fd_;
  bool seekable_;
  std::vector<char> buffer_;
  std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  std::size_t begin_ = 0;           // next unread byte in buffer_
  std::size_t end_ = 0;             // bytes valid in buffer_
  bool source_ended_ = false;
  bool unterminated_ = false;
};

}  // namespace ewdeck::textio
