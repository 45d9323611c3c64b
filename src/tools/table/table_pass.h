// Every row of a table looked up in the line list in one pass, with each
// row's outcome exactly as a session's own search for it would end: the
// first matching record in file order, no match within the records a search
// reads, or the unreadable record the search would stop on first. A build
// needs only that; `find --table` also counts the other records that match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

// What the pass is for. Both read and test the records alike; they differ in
// what they keep and so in how far they must read.
enum class TableScan {
  // A build: each row's first match, its record kept, and the nearest other
  // match. Nothing after the first unreadable record counts, nor anything
  // after every row has a match at its very wavelength (none can be nearer),
  // so the pass ends at whichever comes first.
  first_matches,
  // `find --table`: each row's first match and how many records match it,
  // and the first unreadable record; read to the end of what a search reads.
  every_match,
};

// A piece's records go by in stretches of table_stretch_records, the first
// table_sample_records of each read through the prefilter's kept answer and
// counting how often it held: the rest keep it only if it held for half of
// those, as it does in a list in wavelength order and never out of it.
inline constexpr std::int64_t table_stretch_records = 4096;
inline constexpr std::int64_t table_sample_records = 64;

struct TableRowMatches {
  std::int64_t first = 0;     // the first matching record, 0: none
  float first_wl = 0.0F;      // its wavelength
  std::int64_t other = 0;     // the nearest other match (the first of equals), 0: none
  float other_wl = 0.0F;      // its wavelength
  std::uint64_t matches = 0;  // the records that match (first_matches: until one lies at the row's wavelength)
  std::string text;           // first_matches: the first matching record itself
};

struct TableMatches {
  std::vector<TableRowMatches> rows;  // in table order
  std::int64_t first_unreadable = 0;  // 0: none
  std::string unreadable_text;        // the first unreadable record itself

  // Whether a session's search for the row takes its first match: one comes
  // before any unreadable record. Otherwise the search stops at that record,
  // or finds nothing when there is none.
  bool reached(std::size_t row) const noexcept {
    const std::int64_t first = rows[row].first;
    return first != 0 && (first_unreadable == 0 || first < first_unreadable);
  }
};

// Reads the open line list (unit 10) from where it stands in one pass (cut
// into pieces read at once on a large file), at most `options.limit` and the
// 50,000,000 records a session's search reads: each record is tested against
// every row that could match it. A list that changed during the pass is read
// again from the same start, and a row stopped by an unreadable record or not
// found is believed only when a second pass ends the same way, as a session's
// search reads it (unchanged_pass.h): up to deck::max_passes_per_search
// passes, then error 66.
TableMatches match_table(textio::Units& units, const std::vector<MeasuredLine>& rows, TableScan scan,
                         const textio::ScanOptions& options = {});

struct RowOutcome {
  enum class Kind { found, not_found, stopped } kind = Kind::not_found;
  // found: the matching record's number; stopped: the unreadable record's.
  std::int64_t record = 0;
  std::string text;         // the record itself (found or stopped)
  float wavelength = 0.0F;  // found: the record's wavelength
  // found: a record that matches too and lies nearer than the one taken
  // (the nearest of them), 0: none.
  std::int64_t nearer = 0;
  float nearer_wavelength = 0.0F;
};

// The outcome of each row's search, for a build: match_table with
// TableScan::first_matches.
std::vector<RowOutcome> search_table(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                     const textio::ScanOptions& options = {});

}  // namespace ewdeck::tools
