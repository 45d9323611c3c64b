// `ewdeck check`: reads the line list once, with the search's own record and
// field rules, and tells which records a search could not read and what is
// legal but will surprise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/listing/listing_format.h"

namespace ewdeck::tools {

// Records of one kind (unreadable, or one kind of warning) named one per
// line before only their count: a flood of one kind never hides another.
inline constexpr std::size_t shown_per_kind = 50;

// Writes the diagnostics (errors and warnings, in record order) and the count
// of each kind not shown to `err`, the summary line to `out`. Returns the exit
// status: 0 when every record reads, 1 when some do not. A failure to open or
// read the list throws IoError. As CSV or JSON (`format`) the records named
// are data on `out`, one row each (record, columns, field, kind, reason and
// the field's characters; the last three of a warning empty but its reason),
// and the counts not shown and the summary go to `err`.
int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out, std::ostream& err,
                    ListingFormat format = ListingFormat::text);
// The same with the number of records a search reads given (a session's is
// deck::max_records_per_search), so that the records beyond it can be tested.
// Threads as `options` say (its limit and stop offset are not used): a large
// list is read in parallel, with the same output as one read in order.
int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out, std::ostream& err,
                    std::uint64_t searched_records, const textio::ScanOptions& options = {},
                    ListingFormat format = ListingFormat::text);

}  // namespace ewdeck::tools
