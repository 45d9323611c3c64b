#include "tools/check/order_sample.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "textio/plain_record.h"
#include "tools/check/duplicate_records.h"
#include "tools/line_list/record_key_reader.h"

namespace ewdeck::tools {

namespace {

// What one sample reads. The layout check reads a window of bytes from a
// record's first character on, so the block has that many bytes more than a
// read fills: a record ending near the end of the read is still checked
// within the block.
constexpr std::size_t sample_read = 4096;
using SampleBlock = char[sample_read + textio::PlainRecordCheck::window];

// A record from one read at `at` - 1: the one after the first line feed
// there (the one at `at` itself when `at` is where the list begins). Empty
// when the read fails or holds no whole record.
std::string_view record_near(int fd, std::int64_t at, bool first, SampleBlock& block, std::size_t kept_columns) {
  const std::int64_t from = first ? at : at - 1;
  ssize_t got = 0;
  do {
    got = ::pread(fd, block, sample_read, static_cast<off_t>(from));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return {};
  std::string_view read(block, static_cast<std::size_t>(got));
  if (!first) {
    const std::size_t line_feed = read.find('\n');
    if (line_feed == std::string_view::npos) return {};
    read.remove_prefix(line_feed + 1);
  }
  const std::size_t end = read.find('\n');
  if (end == std::string_view::npos) return {};
  std::string_view record = read.substr(0, end);
  if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
  return record.substr(0, kept_columns);
}

}  // namespace

bool sampled_in_order(int fd, std::int64_t start, std::int64_t size, std::size_t kept_columns) {
  SampleBlock block{};
  RecordKeyReader reading;
  bool any = false;
  std::uint32_t last = 0;
  for (unsigned i = 0; i < order_samples; ++i) {
    const std::int64_t at = start + (size - start) / order_samples * i;
    const std::string_view record = record_near(fd, at, i == 0, block, kept_columns);
    if (record.empty() || record == "\x1a" || !reading.read_key(record) || std::isnan(reading.WL()) ||
        std::isnan(reading.CODE())) {
      continue;
    }
    const std::uint32_t WL = DuplicateRecords::key_of(reading.WL());
    if (any && WL < last) return false;
    any = true;
    last = WL;
  }
  return true;
}

}  // namespace ewdeck::tools
