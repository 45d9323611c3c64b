#include "tools/line_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "tools/field_diagnosis.h"
#include "tools/line_list_file.h"
#include "tools/line_list_reading.h"
#include "tools/shadowed_records.h"

namespace ewdeck::tools {

namespace {

// Columns the search reads: a shorter record reads its missing fields as
// blank (zero); a longer one has columns that nothing reads.
constexpr std::size_t full_record = 160;
constexpr std::size_t widest_record = 166;

struct Message {
  std::uint64_t record = 0;
  std::string text;
};

// Keeps the first few messages of one kind and counts the rest.
class Messages {
 public:
  void add(std::uint64_t record, std::string text) {
    ++count_;
    if (kept_.size() < shown_per_kind) kept_.push_back(Message{record, std::move(text)});
  }
  std::uint64_t count() const noexcept { return count_; }
  std::vector<Message>& kept() noexcept { return kept_; }

 private:
  std::uint64_t count_ = 0;
  std::vector<Message> kept_;
};

std::string at(std::string_view path, std::uint64_t record) {
  return std::string(path) + ':' + std::to_string(record) + ": warning: ";
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

}  // namespace

int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out) {
  return check_line_list(units, file, out, static_cast<std::uint64_t>(deck::max_records_per_search));
}

namespace {

// One pass; nothing is written before its end, where a list that changed
// during it throws error 66.
int check_pass(textio::Units& units, std::optional<std::string_view> file, std::ostream& out,
               std::uint64_t searched_records) {
  const std::string path = open_line_list(units, file);

  LineListReading reading;
  LineListRecords records(units);
  ShadowedRecords shadowed;
  Messages unreadable;
  Messages warnings;
  std::uint64_t first_stop = 0;  // the first unreadable record a search reaches

  while (const std::optional<std::string_view> record = records.next()) {
    const std::uint64_t number = records.records_read();
    const bool searched = number <= searched_records;
    if (!reading.read_key(*record)) {
      const std::optional<FieldDiagnosis> diagnosis = diagnose_line_list_record(*record);
      unreadable.add(number, diagnostic_line(path, number, *diagnosis));
      if (searched && first_stop == 0) first_stop = number;
    } else if (searched) {
      if (std::isnan(reading.WL()) || std::isnan(reading.CODE())) {
        warnings.add(number, at(path, number) + (std::isnan(reading.WL()) ? "WL" : "CODE") +
                                 " is NaN: no measured line ever matches this record");
      } else {
        shadowed.add(reading.WL(), reading.CODE(), static_cast<std::uint32_t>(number));
      }
    }
    const std::uint64_t length = records.length();
    if (length < full_record) {
      warnings.add(number, at(path, number) + plural(length, "column", "columns") +
                               ", fewer than 160: the fields from column " + std::to_string(length + 1) +
                               " on read as blank or zero");
    } else if (length > widest_record) {
      warnings.add(number, at(path, number) + std::to_string(length) + " columns, more than 166: columns 167-" +
                               std::to_string(length) + " are never read");
    }
  }

  const std::uint64_t read = records.records_read();
  if (read > searched_records) {
    const std::uint64_t first_unsearched = searched_records + 1;
    warnings.add(first_unsearched, at(path, first_unsearched) + "a search reads at most " +
                                       std::to_string(searched_records) +
                                       " records: " + plural(read - first_unsearched + 1, "record", "records") +
                                       " from here on are never searched");
  }
  if (records.ended_at_mark()) {
    const std::uint64_t mark = read + 1;
    const std::uint64_t after = records.count_lines_after_mark();
    warnings.add(mark, at(path, mark) + "an end-of-file mark (0x1A): a search reads no further; " +
                           plural(after, "line follows", "lines follow") + " it");
  } else if (records.last_record_unterminated()) {
    warnings.add(read, at(path, read) + "the last record has no line feed");
  }

  // The shadowed records are known only at the end; they join the other
  // warnings in record order.
  ShadowedRecords::Result shadows = shadowed.finish(shown_per_kind);
  std::vector<Message> shown_warnings = std::move(warnings.kept());
  for (const ShadowedRecords::Shadowed& shadow : shadows.first) {
    shown_warnings.push_back(Message{shadow.record, at(path, shadow.record) + "the same WL and CODE as record " +
                                                        std::to_string(shadow.by) +
                                                        ", which a search always returns first"});
  }
  std::stable_sort(shown_warnings.begin(), shown_warnings.end(),
                   [](const Message& a, const Message& b) { return a.record < b.record; });
  if (shown_warnings.size() > shown_per_kind) shown_warnings.resize(shown_per_kind);
  const std::uint64_t warning_count = warnings.count() + shadows.count;

  std::vector<Message> lines = std::move(unreadable.kept());
  lines.insert(lines.end(), std::make_move_iterator(shown_warnings.begin()),
               std::make_move_iterator(shown_warnings.end()));
  std::stable_sort(lines.begin(), lines.end(), [](const Message& a, const Message& b) { return a.record < b.record; });
  for (const Message& line : lines) out << line.text << '\n';

  if (unreadable.count() > shown_per_kind) {
    out << path << ": "
        << plural(unreadable.count() - shown_per_kind, "more unreadable record", "more unreadable records")
        << " not shown\n";
  }
  if (warning_count > shown_per_kind) {
    out << path << ": " << plural(warning_count - shown_per_kind, "more warning", "more warnings") << " not shown\n";
  }
  out << path << ": " << plural(read, "record", "records") << ", " << unreadable.count() << " unreadable, "
      << plural(warning_count, "warning", "warnings") << "; ";
  if (first_stop != 0) {
    out << "a search stops with error 64 at record " << first_stop << '\n';
  } else {
    out << "no search stops on an unreadable record\n";
  }
  return unreadable.count() == 0 ? 0 : 1;
}

}  // namespace

// A list rewritten during the pass is read again, as a search does.
int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out,
                    std::uint64_t searched_records) {
  for (int pass = 1;; ++pass) {
    try {
      return check_pass(units, file, out, searched_records);
    } catch (const textio::IoError& error) {
      if (error.number() != textio::ErrorNumber::line_list_changed || pass == deck::max_passes_per_search) throw;
    }
  }
}

}  // namespace ewdeck::tools
