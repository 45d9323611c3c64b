#include "textio/record_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ewdeck::textio {

namespace {

constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';
constexpr char end_of_file_mark = '\x1a';

}  // namespace

RecordReader::RecordReader(int fd, bool seekable, std::int64_t start, std::size_t block)
    : fd_(fd), seekable_(seekable), buffer_(block == 0 ? 1 : block), buffer_offset_(start) {}

std::int64_t RecordReader::position() const noexcept {
  return buffer_offset_ + static_cast<std::int64_t>(begin_);
}

void RecordReader::reset(std::int64_t offset) {
  buffer_offset_ = offset;
  begin_ = 0;
  end_ = 0;
  source_ended_ = false;
  unterminated_ = false;
}

// Appends what the file gives after the buffered bytes. Unread bytes are first
// moved to the front; the buffer grows only when one record fills all of it.
bool RecordReader::fill(int& os_error) {
  if (begin_ > 0) {
    const std::size_t unread = end_ - begin_;
    if (unread > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
    buffer_offset_ += static_cast<std::int64_t>(begin_);
    begin_ = 0;
    end_ = unread;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);

  for (;;) {
    char* const into = buffer_.data() + end_;
    const std::size_t room = buffer_.size() - end_;
    const ssize_t got =
        seekable_ ? ::pread(fd_, into, room, static_cast<off_t>(buffer_offset_ + static_cast<std::int64_t>(end_)))
                  : ::read(fd_, into, room);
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
      if (begin_ == end_) return {Fetched::Kind::end_of_file, {}, 0};
      record_end = end_;
      unterminated_ = true;
    } else {
      int os_error = 0;
      if (!fill(os_error)) return {Fetched::Kind::os_error, {}, os_error};
      continue;
    }

    std::string_view record(data + begin_, record_end - begin_);
    begin_ = found != nullptr ? record_end + 1 : record_end;
    if (!record.empty() && record.back() == carriage_return) record.remove_suffix(1);
    if (record.size() == 1 && record.front() == end_of_file_mark) return {Fetched::Kind::end_of_file, {}, 0};
    return {Fetched::Kind::record, record, 0};
  }
}

}  // namespace ewdeck::textio
