#include "textio/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ewdeck::textio {

namespace {

constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';
constexpr char end_of_file_mark = '\x1a';

// A block that starts a cache line: the kernel copies a read into it at full
// speed (a destination a few bytes past the source's page offset can take it
// three times as long on some processors).
constexpr std::size_t buffer_alignment = 64;

char* aligned(char* storage) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(storage);
  return storage + (buffer_alignment - address % buffer_alignment) % buffer_alignment;
}

}  // namespace

// The buffer holds the last two records' kept characters, the unread ones
// (at most kept_ when a refill is due) and room for a read: four times kept_
// is always enough, so it never grows.
RecordReader::RecordReader(int fd, bool seekable, std::int64_t start, std::size_t block, std::int64_t stop,
                           std::size_t kept)
    : fd_(fd),
      seekable_(seekable),
      stop_(seekable ? stop : unbounded),
      block_(block == 0 ? 1 : block),
      kept_(kept == 0 ? 1 : kept),
      capacity_(std::max(block_, 4 * kept_)),
      storage_(std::make_unique_for_overwrite<char[]>(capacity_ + read_slack + buffer_alignment)),
      buffer_(aligned(storage_.get())),
      read_offset_(start) {
  clear_slack();
}

// What a scanner may see past the data is zeros, never what an earlier read left.
void RecordReader::clear_slack() noexcept { std::memset(buffer_ + end_, 0, read_slack); }

std::int64_t RecordReader::position() const noexcept { return read_offset_ - static_cast<std::int64_t>(end_ - begin_); }

std::optional<std::string_view> RecordReader::last_record() const noexcept {
  if (!has_last_) return std::nullopt;
  return std::string_view(buffer_ + last_begin_, last_size_);
}

std::optional<std::string_view> RecordReader::previous_record() const noexcept {
  if (!has_previous_) return std::nullopt;
  return std::string_view(buffer_ + previous_begin_, previous_size_);
}

void RecordReader::reset(std::int64_t offset) {
  read_offset_ = offset;
  begin_ = 0;
  end_ = 0;
  scanned_ = 0;
  passed_over_ = 0;
  source_ended_ = false;
  unterminated_ = false;
  ended_by_mark_ = false;
  has_last_ = false;
  has_previous_ = false;
}

void RecordReader::restart(std::int64_t offset, std::int64_t stop) {
  reset(offset);
  stop_ = seekable_ ? stop : unbounded;
  last_length_ = 0;
}

void RecordReader::reopen(int fd, std::int64_t offset, std::int64_t stop) {
  fd_ = fd;
  seekable_ = true;
  restart(offset, stop);
}

void RecordReader::compact() noexcept {
  char* const data = buffer_;
  std::size_t to = 0;
  // In buffer order, so that no piece is overwritten before it has moved.
  auto move = [&](std::size_t& begin, std::size_t size) {
    if (begin != to) std::memmove(data + to, data + begin, size);
    begin = to;
    to += size;
  };
  if (has_previous_) move(previous_begin_, previous_size_);
  if (has_last_) move(last_begin_, last_size_);
  const std::size_t unread = end_ - begin_;
  move(begin_, unread);
  end_ = begin_ + unread;
}

// Appends what the file gives after the buffered bytes. A refill is due only
// when no line feed is left unread, so at most kept_ unread bytes move.
bool RecordReader::fill(int& os_error) {
  compact();

  for (;;) {
    char* const into = buffer_ + end_;
    std::size_t room = std::min(capacity_ - end_, block_);
    const std::int64_t at = read_offset_;
    if (stop_ != unbounded) {
      if (at >= stop_) {
        source_ended_ = true;
        clear_slack();
        return true;
      }
      room = std::min(room, static_cast<std::size_t>(stop_ - at));
    }
    const ssize_t got = seekable_ ? ::pread(fd_, into, room, static_cast<off_t>(at)) : ::read(fd_, into, room);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      read_offset_ += got;
      clear_slack();
      return true;
    }
    if (got == 0) {
      source_ended_ = true;
      clear_slack();
      return true;
    }
    if (errno == EINTR) continue;
    os_error = errno;
    return false;
  }
}

void RecordReader::remember(std::size_t record_begin, std::size_t size, std::uint64_t length) noexcept {
  has_previous_ = has_last_;
  previous_begin_ = last_begin_;
  previous_size_ = last_size_;
  has_last_ = true;
  last_begin_ = record_begin;
  last_size_ = size;
  last_length_ = length;
}

std::string_view RecordReader::take_record(std::size_t line_end) noexcept {
  const std::size_t record_begin = begin_;
  std::size_t length = line_end;
  begin_ += line_end + 1;
  unterminated_ = false;
  if (length > 0 && buffer_[record_begin + length - 1] == carriage_return) --length;
  const std::string_view record(buffer_ + record_begin, std::min(length, kept_));
  remember(record_begin, record.size(), length);
  return record;
}

RecordReader::Fetched RecordReader::next() {
  for (;;) {
    const char* const data = buffer_;
    const void* const found = std::memchr(data + begin_ + scanned_, line_feed, end_ - begin_ - scanned_);
    std::size_t record_end = 0;
    if (found != nullptr) {
      record_end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      unterminated_ = false;
    } else if (source_ended_) {
      // The end of file stays where it is: asking again gives end of file again,
      // and an unterminated last record stays known as such for a later write.
      if (begin_ == end_) {
        ended_by_mark_ = false;
        return {Fetched::Kind::end_of_file, {}, 0, 0};
      }
      record_end = end_;
      unterminated_ = true;
    } else {
      scanned_ = end_ - begin_;
      if (scanned_ > kept_) {
        // Only the first kept_ characters stay; the others are counted.
        passed_over_ += scanned_ - kept_;
        last_passed_over_ = data[end_ - 1];
        end_ = begin_ + kept_;
        scanned_ = kept_;
      }
      int os_error = 0;
      if (!fill(os_error)) return {Fetched::Kind::os_error, {}, os_error, 0};
      continue;
    }

    const std::size_t record_begin = begin_;
    const std::size_t in_buffer = record_end - record_begin;
    std::uint64_t length = in_buffer + passed_over_;
    // The record's last character: in the buffer, or the last one passed over.
    const bool last_in_buffer = passed_over_ == 0 ? in_buffer > 0 : in_buffer > kept_;
    const char last = last_in_buffer ? data[record_end - 1] : last_passed_over_;
    if (length > 0 && last == carriage_return) --length;
    begin_ = found != nullptr ? record_end + 1 : record_end;
    scanned_ = 0;
    passed_over_ = 0;
    const std::string_view record(data + record_begin,
                                  static_cast<std::size_t>(std::min<std::uint64_t>(length, kept_)));
    if (length == 1 && record.front() == end_of_file_mark) {
      ended_by_mark_ = true;
      return {Fetched::Kind::end_of_file, {}, 0, 0};
    }
    remember(record_begin, record.size(), length);
    return {Fetched::Kind::record, record, 0, length};
  }
}

}  // namespace ewdeck::textio
