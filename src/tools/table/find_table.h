// `ewdeck find --table`: what a session's searches do with a whole table of
// measured lines, shown before the session.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/listing/listing_format.h"
#include "tools/table/table_options.h"

namespace ewdeck::tools {

// The dry run of a table of measured lines, in one pass over the line list
// (match_table, read again as a session's search would be when the list
// changed during it): for each row whether a session finds it, the record it
// takes, how many other records match too and how far the one taken and the
// nearest other lie; for a row not found, the nearest records of its code
// (read in a second pass, only then). Returns 0 when every row is found, 1
// when one is not, 3 when the table has a malformed row or no row at all
// (then the line list is not opened). The table is read in the layout of
// `table_options` or the one detected (table_reading.h). As CSV or JSON
// (`format`) the rows are data on `out`, under the heading's names, the
// row's columns as the table writes them, and the summary goes to `err`.
int find_table(textio::Units& units, std::string_view table, std::optional<std::string_view> file, std::ostream& out,
               std::ostream& err, const textio::ScanOptions& options = {}, const TableOptions& table_options = {},
               ListingFormat format = ListingFormat::text);

}  // namespace ewdeck::tools
