/*
 * Judges whether a list looks ordered by wavelength from a few records instead of a full pass. It
 * reads one record at the start and one at each piece end, and compares each key with the last
 * usable one. True means that no drop was seen among the samples, not that the whole list is in
 * order.
 */
#include "tools/order_sample.h"

#include <cmath>
#include <vector>

#include "textio/record_reader.h"
#include "textio/record_scan.h"
#include "tools/line_list_reading.h"
#include "tools/shadowed_records.h"

namespace ewdeck::tools {

bool sampled_in_order(int fd, std::int64_t start, std::int64_t size, std::size_t kept_columns) {
  std::vector<std::int64_t> starts{start};
  for (const std::int64_t end : textio::piece_ends(fd, start, size, order_samples)) starts.push_back(end);
  constexpr std::size_t block = 4096;
  textio::RecordReader reader(fd, true, start, block, textio::RecordReader::unbounded, kept_columns);
  LineListReading reading;
  bool any = false;
  std::uint32_t last = 0;
  for (const std::int64_t at : starts) {
    if (at >= size) break;
    reader.restart(at, textio::RecordReader::unbounded);
    const textio::RecordReader::Fetched fetched = reader.next();
    // A sample without a usable key is skipped and leaves `last` alone, so its neighbours are
    // compared with each other.
    if (fetched.kind != textio::RecordReader::Fetched::Kind::record || !reading.read_key(fetched.chars) ||
        std::isnan(reading.WL()) || std::isnan(reading.CODE())) {
      continue;
    }
    const std::uint32_t WL = ShadowedRecords::key_of(reading.WL());
    // Equal keys pass: 5, 5, 7 is in order, 5, 7, 6 is not.
    if (any && WL < last) return false;
    any = true;
    last = WL;
  }
  return true;
}

}  // namespace ewdeck::tools
