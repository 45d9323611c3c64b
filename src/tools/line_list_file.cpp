/*
 * Opens the line list on its unit and walks its records in order. The unit holds the file
 * position, so reading and counting both advance the same place. Comparing that position before
 * and after a fetch tells an end-of-file mark from the true end.
 */
#include "tools/line_list_file.h"

namespace ewdeck::tools {

std::string open_line_list(textio::Units& units, std::optional<std::string_view> file) {
  textio::OpenRequest request;
  request.number = line_list_unit;
  request.name = file;
  request.status = textio::FileStatus::old_file;
  request.read_only = true;
  request.shared = true;
  request.record_length = 160;
  units.open_unit(request);
  return units.find(line_list_unit)->path;
}

std::int64_t LineListRecords::position() const { return units_.find(line_list_unit)->position; }

std::optional<std::string_view> LineListRecords::next() {
  const std::int64_t before = position();
  const std::optional<std::string_view> record = units_.fetch_record(line_list_unit);
  if (!record) {
    // A mark is consumed like a record; the true end of the file moves nothing.
    ended_at_mark_ = position() != before;
    return std::nullopt;
  }
  ++records_;
  return record;
}

bool LineListRecords::last_record_unterminated() const {
  const textio::UnitState* const unit = units_.find(line_list_unit);
  // The mark test comes first, and the reader is checked before it is used.
  return !ended_at_mark_ && unit->reader && unit->reader->last_record_unterminated();
}

std::uint64_t LineListRecords::count_lines_after_mark() {
  std::uint64_t lines = 0;
  for (;;) {
    const std::int64_t before = position();
    // A mark yields no record but moves the position, so it counts as a line too.
    if (!units_.fetch_record(line_list_unit) && position() == before) return lines;
    ++lines;
  }
}

}  // namespace ewdeck::tools
