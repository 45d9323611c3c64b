// `ewdeck journal`: a line journal turned back into a table of measured
// lines, so that a night typed in a session can be corrected in an editor and
// built again.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "textio/units.h"
#include "tools/listing/listing_format.h"

namespace ewdeck::tools {

// Reads the journal `file` (without one, inplines.dat in the working
// directory) on the journal's unit, read only, and writes it to `out` as a
// table: a section line for each PROF, AVER and CURV card, a "WL TOL EW CODE"
// row for each complete line entry (the journal's texts, trimmed), and '#'
// comments for what a journal does not hold and for what is left out.
// Entries and records left out are also named on `err`.
//
// The records are read with the replay's field lists and rules, with two
// differences that keep what a replay would refuse: an entry whose 16 records
// are interrupted by a card or another entry is cut short there; a field other
// than the row's four that is not a number leaves the row in (a build takes
// the line's data from the list again). As a replay does, the table ends at
// the first record that is neither a card nor a line entry (keywords are
// upper case).
//
// Returns 0 when every complete line entry is in the table, 1 when an entry
// had to be left out for a row value that is not a number or the table ended
// at a record that is neither a card nor an entry.
//
// As CSV or JSON (`format`) only the rows go to `out`, as data: the entry's
// first record, its section (vtur before any card, then prof, aver or curv),
// the record of the section's card (none for vtur) and the row's four texts
// under the names wl, tol, ew and code; the count of lines goes to `err`
// after the diagnostics.
int print_journal_table(textio::Units& units, std::optional<std::string_view> file, std::ostream& out,
                        std::ostream& err, ListingFormat format = ListingFormat::text);

}  // namespace ewdeck::tools
