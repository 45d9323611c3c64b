// The line list as the tools read it: opened exactly as a session opens unit
// 10, and walked record by record as far as a search reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "deck/deck_records.h"
#include "textio/file_stamp.h"
#include "textio/units.h"

namespace ewdeck::tools {

using deck::line_list_unit;

// Opens unit 10 as a session does: status old, read only, under the shared
// lock, record length 160. `file` stands in for the default name ($FORT10 or
// fort.10); both go through the same name rules. A failure throws IoError.
// Returns the path that messages show.
std::string open_line_list(textio::Units& units, std::optional<std::string_view> file);

// The records of the open line list in order, to the end of the file or to a
// record of exactly 0x1A, where a search stops too.
class ListStamp {
 public:
  // The list must be open; its stamp is taken here, before the first record.
  explicit ListStamp(textio::Units& units);

  // The next record (valid until the next call), or nothing at the end. It
  // holds the record's first 166 characters, all that anything reads. At the
  // end, a list that changed since the first record is error 66.
  std::optional<std::string_view> next();
  // Error 66 when the list's size or modification time changed since the
  // first record: nothing read from it can be trusted then. For a pass that
  // ends before the end of the list.
  void confirm_unchanged();
  std::uint64_t records_read() const noexcept { return records_; }
  // The whole length of the record next() last returned.
  std::uint64_t length() const { return units_.fetched_length(line_list_unit); }

  // After the end: whether an end-of-file mark ended the records, rather than the end of the file.
  bool ended_at_mark() const noexcept { return ended_at_mark_; }
  // After the end: whether the last record read had no line feed after it.
  bool last_record_unterminated() const;
  // After a mark: reads on to the end of the file and counts the lines that
  // no search reads (further marks included).
  std::uint64_t count_lines_after_mark();

 private:
  textio::Units& units_;
  bool guarded_ = false;  // a regular file, which a writer can change under the pass
  std::optional<textio::FileStamp> stamp_;
  std::uint64_t records_ = 0;
  bool ended_at_mark_ = false;
};

}  // namespace ewdeck::tools
