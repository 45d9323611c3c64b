#include "tools/line_list/list_file.h"

namespace ewdeck::tools {

std::string open_line_list(textio::Units& units, std::optional<std::string_view> file) {
  units.open_unit(deck::line_list_request(file));
  return units.find(line_list_unit)->path;
}

ListStamp::ListStamp(textio::Units& units) : units_(units) {
  const textio::UnitState* const list = units_.find(line_list_unit);
  guarded_ = list->regular;
  if (guarded_) stamp_ = textio::settled_file_stamp(list->fd);
}

void ListStamp::confirm_unchanged() {
  if (guarded_ && (!stamp_ || stamp_ != textio::file_stamp(units_.find(line_list_unit)->fd))) {
    units_.fail(textio::ErrorNumber::line_list_changed, line_list_unit);
  }
}

std::optional<std::string_view> ListStamp::next() {
  const std::optional<std::string_view> record = units_.fetch_record(line_list_unit);
  if (!record) {
    ended_at_mark_ = units_.find(line_list_unit)->reader->ended_by_mark();
    confirm_unchanged();
    return std::nullopt;
  }
  ++records_;
  return record;
}

bool ListStamp::last_record_unterminated() const {
  const textio::UnitState* const unit = units_.find(line_list_unit);
  return !ended_at_mark_ && unit->reader && unit->reader->last_record_unterminated();
}

std::uint64_t ListStamp::count_lines_after_mark() {
  std::uint64_t lines = 0;
  for (;;) {
    // A further mark is one more line; the true end of the file ends the count.
    if (!units_.fetch_record(line_list_unit) && !units_.find(line_list_unit)->reader->ended_by_mark()) {
      confirm_unchanged();
      return lines;
    }
    ++lines;
  }
}

}  // namespace ewdeck::tools
