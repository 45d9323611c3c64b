// Every row of a table looked up in the line list in one pass, with each
// row's outcome exactly as a session's own search for it would end: the
// first matching record in file order, no match within the records a search
// reads, or the unreadable record the search would stop on first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

struct RowOutcome {
  enum class Kind { found, not_found, stopped } kind = Kind::not_found;
  // found: the matching record's number; stopped: the unreadable record's.
  std::int64_t record = 0;
  std::string text;  // the record itself (found or stopped)
};

// Reads the open line list (unit 10) from where it stands, its first record,
// in one pass (cut into pieces read at once on a large file): each record is
// tested against every row, and each row keeps its first match, up to the
// 50,000,000 records a session's search reads. A record that cannot be read
// stops the rows unresolved there, as it would stop their searches. A list
// that changed during the pass is read again from the same start, as a
// session's search reads it again, up to the same number of passes; then
// error 66.
std::vector<RowOutcome> search_table(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                     const textio::ScanOptions& options = {});

}  // namespace ewdeck::tools
