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

}  // namespace

RecordReader::RecordReader(int fd, bool seekable, std::int64_t start, std::size_t block, std::int64_t stop)
    : fd_(fd),
      seekable_(seekable),
      stop_(seekable ? stop : unbounded),
      buffer_((block == 0 ? 1 : block) + read_slack),
      buffer_offset_(start) {}

std::int64_t RecordReader::position() const noexcept { return buffer_offset_ + static_cast<std::int64_t>(begin_); }

std::optional<std::string_view> RecordReader::last_record() const noexcept {
  if (!has_last_) return std::nullopt;
  return std::string_view(buffer_.data() + last_begin_, last_size_);
}

std::optional<std::string_view> RecordReader::previous_record() const noexcept {
  if (!has_previous_) return std::nullopt;
  return std::string_view(buffer_.data() + previous_begin_, previous_size_);
}

void RecordReader::reset(std::int64_t offset) {
  buffer_offset_ = offset;
  begin_ = 0;
  end_ = 0;
  source_ended_ = false;
  unterminated_ = false;
  ended_by_mark_ = false;
  has_last_ = false;
  has_previous_ = false;
}

// Appends what the file gives after the buffered bytes. Bytes still needed
// (the unread ones, and the last two records handed out) are first moved to
// the front; the buffer grows only when they fill all of it.
bool RecordReader::fill(int& os_error) {
  std::size_t keep_from = begin_;
  if (has_last_) keep_from = std::min(keep_from, last_begin_);
  if (has_previous_) keep_from = std::min(keep_from, previous_begin_);
  if (keep_from > 0) {
    const std::size_t kept = end_ - keep_from;
    if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + keep_from, kept);
    buffer_offset_ += static_cast<std::int64_t>(keep_from);
    begin_ -= keep_from;
    if (has_last_) last_begin_ -= keep_from;
    if (has_previous_) previous_begin_ -= keep_from;
    end_ = kept;
  }
  if (end_ + read_slack == buffer_.size()) buffer_.resize((buffer_.size() - read_slack) * 2 + read_slack);

  for (;;) {
    char* const into = buffer_.data() + end_;
    std::size_t room = buffer_.size() - read_slack - end_;
    const std::int64_t at = buffer_offset_ + static_cast<std::int64_t>(end_);
    if (stop_ != unbounded) {
      if (at >= stop_) {
        source_ended_ = true;
        return true;
      }
      room = std::min(room, static_cast<std::size_t>(stop_ - at));
    }
    const ssize_t got = seekable_ ? ::pread(fd_, into, room, static_cast<off_t>(at)) : ::read(fd_, into, room);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      source_ended_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    os_error = errno;
    return false;
  }
}

void RecordReader::remember(std::size_t record_begin, std::size_t size) noexcept {
  has_previous_ = has_last_;
  previous_begin_ = last_begin_;
  previous_size_ = last_size_;
  has_last_ = true;
  last_begin_ = record_begin;
  last_size_ = size;
}

std::string_view RecordReader::take_record(std::size_t line_end) noexcept {
  const std::size_t record_begin = begin_;
  std::string_view record(buffer_.data() + record_begin, line_end);
  begin_ += line_end + 1;
  unterminated_ = false;
  if (!record.empty() && record.back() == carriage_return) record.remove_suffix(1);
  remember(record_begin, record.size());
  return record;
}

RecordReader::Fetched RecordReader::next() {
  for (;;) {
    const char* const data = buffer_.data();
    const void* const found = std::memchr(data + begin_, line_feed, end_ - begin_);
    std::size_t record_end = 0;
    if (found != nullptr) {
      record_end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      unterminated_ = false;
    } else if (source_ended_) {
      // The end of file stays where it is: asking again gives end of file again,
      // and an unterminated last record stays known as such for a later write.
      if (begin_ == end_) {
        ended_by_mark_ = false;
        return {Fetched::Kind::end_of_file, {}, 0};
      }
      record_end = end_;
      unterminated_ = true;
    } else {
      int os_error = 0;
      if (!fill(os_error)) return {Fetched::Kind::os_error, {}, os_error};
      continue;
    }

    const std::size_t record_begin = begin_;
    std::string_view record(data + record_begin, record_end - record_begin);
    begin_ = found != nullptr ? record_end + 1 : record_end;
    if (!record.empty() && record.back() == carriage_return) record.remove_suffix(1);
    if (record.size() == 1 && record.front() == end_of_file_mark) {
      ended_by_mark_ = true;
      return {Fetched::Kind::end_of_file, {}, 0};
    }
    remember(record_begin, record.size());
    return {Fetched::Kind::record, record, 0};
  }
}

}  // namespace ewdeck::textio
