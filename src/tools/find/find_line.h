// `ewdeck find`: what a session's search does with one measured line, shown
// before the session.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/listing/listing_format.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

// Lists every record that the match test accepts for `line`, in file order,
// and marks the one a session takes (the first), with that record's deck
// record A. When none matches, names the nearest records of the code below
// and above the wavelength. Returns the exit status: 0 found, 1 not found, 64
// when a session would stop on an unreadable record before any match.
// Threads for a large list as `options` say (its limit and stop offset are
// not used); the output is that of one read in order. A list that changed
// while it was read is read again, as a session's search reads it
// (unchanged_pass.h). As CSV or JSON (`format`) the listed records are data
// on `out` and what is said of them goes to `err` (find_listing.h).
int find_line(textio::Units& units, const MeasuredLine& line, std::optional<std::string_view> file, std::ostream& out,
              std::ostream& err, const textio::ScanOptions& options = {}, ListingFormat format = ListingFormat::text);

}  // namespace ewdeck::tools
