// Buffered record reading: large block reads, records handed out as views into
// the buffer, no allocation per record. This is the line-list search's hot path.
//
// A reader keeps at most `kept` characters of a record: the ones its unit's
// rules read. The rest is passed over to the line feed and only counted, so
// a reader's memory is fixed when it is made, whatever the file holds (a
// record of gigabytes, /dev/zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace ewdeck::textio {

class RecordReader {
 public:
  static constexpr std::size_t default_block = std::size_t{1} << 20;
  // Every record handed out has at least this many readable bytes from its
  // first character on (its own, then whatever follows in the buffer), so that
  // a record can be classified with whole-block loads that never leave the buffer.
  static constexpr std::size_t read_slack = 256;
  static constexpr std::int64_t unbounded = -1;
  // Characters kept of a record unless the reader is told otherwise: enough
  // for any text a person types or a table holds.
  static constexpr std::size_t default_kept = std::size_t{1} << 16;

  // Reads fd from byte offset `start`; pread on a seekable file, read otherwise.
  // With a `stop` offset (seekable files only) the reader sees the file as if it
  // ended there. Reads take at most `block` bytes at a time.
  RecordReader(int fd, bool seekable, std::int64_t start, std::size_t block = default_block,
               std::int64_t stop = unbounded, std::size_t kept = default_kept);

  struct Fetched {
    enum class Kind { record, end_of_file, os_error } kind;
    // The record without its line end, cut after `kept` characters; valid
    // until the next call.
    std::string_view chars;
    int os_error = 0;
    // The record's whole length, the characters passed over included.
    std::uint64_t length = 0;
  };

  // Next record: up to the next line feed (consumed), one trailing carriage
  // return dropped; a last line without line feed is a record; a record that is
  // exactly 0x1A is consumed and reported as end of file.
  Fetched next();

  // Byte offset of the next record in the file.
  std::int64_t position() const noexcept;
  std::size_t kept() const noexcept { return kept_; }
  // Whether it can be restarted at an earlier offset (a regular file).
  bool seekable() const noexcept { return seekable_; }
  // Where it sees the file end (unbounded: at the real end).
  std::int64_t stop() const noexcept { return stop_; }
  // The whole length of the last record handed out (0 before the first).
  std::uint64_t last_length() const noexcept { return last_length_; }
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
  std::string_view unread() const noexcept { return {buffer_ + begin_, end_ - begin_}; }
  std::string_view take_record(std::size_t line_end) noexcept;
  // Forget the buffer and continue reading at `offset`.
  void reset(std::int64_t offset);
  // As a reader made afresh for [offset, stop) of the same file, its block kept.
  void restart(std::int64_t offset, std::int64_t stop);
  // As a reader made afresh for [offset, stop) of another regular file, its
  // block kept: a block already faulted in costs nothing to read into again.
  void reopen(int fd, std::int64_t offset, std::int64_t stop);

 private:
  bool fill(int& os_error);
  void clear_slack() noexcept;
  // Moves the bytes still needed (the last two records handed out, then the
  // unread ones) to the front of the buffer.
  void compact() noexcept;
  // The record just handed out becomes the last one, the last one the previous.
  void remember(std::size_t record_begin, std::size_t size, std::uint64_t length) noexcept;

  int fd_;
  bool seekable_;
  std::int64_t stop_;
  std::size_t block_;
  std::size_t kept_;
  // Data, then read_slack bytes never read into. Not filled when made: a
  // reader's block is written by its reads before anything looks at it, and
  // the bytes after the data are cleared at every read.
  std::size_t capacity_;  // data bytes
  std::unique_ptr<char[]> storage_;
  char* buffer_;                  // in storage_, at a cache line's start
  std::int64_t read_offset_ = 0;  // file offset of the byte that will be read into buffer_[end_]
  std::size_t begin_ = 0;         // next unread byte in buffer_
  std::size_t end_ = 0;           // bytes valid in buffer_
  // Within next(), while a record longer than kept_ is read: the bytes from
  // begin_ known to hold no line feed, the bytes passed over after the first
  // kept_, and the last of them (its carriage return may end the record).
  std::size_t scanned_ = 0;
  std::uint64_t passed_over_ = 0;
  char last_passed_over_ = 0;
  std::uint64_t last_length_ = 0;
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
