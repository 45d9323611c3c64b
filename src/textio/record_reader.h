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
  // Every record handed out has at least this many readable bytes from its
  // first character on (its own, then whatever follows in the buffer), so that
  // a record can be classified with whole-block loads that never leave the buffer.
  static constexpr std::size_t read_slack = 256;
  static constexpr std::int64_t unbounded = -1;

  // Reads fd from byte offset `start`; pread on a seekable file, read otherwise.
  // With a `stop` offset (seekable files only) the reader sees the file as if it
  // ended there.
  RecordReader(int fd, bool seekable, std::int64_t start, std::size_t block = default_block,
               std::int64_t stop = unbounded);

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
  // True when the last end of file reported was the 0x1A record.
  bool ended_by_mark() const noexcept { return ended_by_mark_; }
  // The last record handed out since the start or the last reset, if any. It
  // stays valid across later calls that report end of file, so a reader that
  // skipped records can still see the one the file ended after.
  std::optional<std::string_view> last_record() const noexcept;
  // The record handed out before that one, kept in the same way: the fields a
  // failed decode did not reach still hold its values.
  std::optional<std::string_view> previous_record() const noexcept;
  // For a scanner that finds line ends itself: the buffered bytes not yet
  // handed out (followed by at least read_slack readable bytes), and the
  // record whose line feed stands `line_end` bytes into them, handed out as
  // next() would (the 0x1A record excepted: that is next()'s to recognise).
  std::string_view unread() const noexcept { return {buffer_.data() + begin_, end_ - begin_}; }
  std::string_view take_record(std::size_t line_end) noexcept;
  // Forget the buffer and continue reading at `offset`.
  void reset(std::int64_t offset);

 private:
  bool fill(int& os_error);
  // The record just handed out becomes the last one, the last one the previous.
  void remember(std::size_t record_begin, std::size_t size) noexcept;

  int fd_;
  bool seekable_;
  std::int64_t stop_;
  std::vector<char> buffer_;        // block bytes of data, then read_slack bytes never read into
  std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  std::size_t begin_ = 0;           // next unread byte in buffer_
  std::size_t end_ = 0;             // bytes valid in buffer_
  bool source_ended_ = false;
  bool unterminated_ = false;
  bool ended_by_mark_ = false;
  bool has_last_ = false;
  std::size_t last_begin_ = 0;  // the last record handed out, kept across refills
  std::size_t last_size_ = 0;
  bool has_previous_ = false;
  std::size_t previous_begin_ = 0;
  std::size_t previous_size_ = 0;
};

}  // namespace ewdeck::textio
