// `ewdeck find`: what a session's search does with one measured line, or with
// a whole table of them, shown before the session.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/measured_table.h"

namespace ewdeck::tools {

// Lists every record that the match test accepts for `line`, in file order,
// and marks the one a session takes (the first), with that record's deck
// record A. When none matches, names the nearest records of the code below
// and above the wavelength. Returns the exit status: 0 found, 1 not found, 64
// when a session would stop on an unreadable record before any match.
// Threads for a large list as `options` say (its limit and stop offset are
// not used); the output is that of one read in order.
int find_line(textio::Units& units, const MeasuredLine& line, std::optional<std::string_view> file, std::ostream& out,
              std::ostream& err, const textio::ScanOptions& options = {});

// The dry run of a table of measured lines, in one pass over the line list:
// for each row whether a session finds it, the record it takes and how many
// other records match too. Returns 0 when every row is found, 1 when one is
// not, 3 when the table has a malformed row or no row at all (then the line
// list is not opened).
int find_table(textio::Units& units, std::string_view table, std::optional<std::string_view> file, std::ostream& out,
               std::ostream& err, const textio::ScanOptions& options = {});

}  // namespace ewdeck::tools
