// A table of measured lines read in whichever layout it comes in: the one
// named by --layout, or the one its first lines show. Every layout ends in
// the same LineTable, so what reads the table after it never knows which.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"
#include "tools/table/line_table.h"
#include "tools/table/table_options.h"

namespace ewdeck::tools {

// Reads the table `file` on its own unit as read_line_table does, in the
// layout of `options` or the one detected. A table in another layout than
// the own format is summed up on `err` first (its layout, and whether it was
// detected, its rows and those passed over). Nothing when the table cannot
// be read in any one layout: more than one fits its lines, or options that
// only another layout takes were given for a table of the own format; `err`
// then says why, and the table is a table error.
std::optional<LineTable> read_table(textio::Units& units, std::string_view file, TableUse use,
                                    const TableOptions& options, std::ostream& err);

// Every star of a wide table (csv or tsv, one column of equivalent widths a
// star) read in one reading, each star's table the one --star NAME reads,
// each with the summary that reading says (for `err`). Nothing, after saying
// why on `err`, for a table that is not a wide table. The stars' rows are
// read on `threads` threads.
struct StarTables {
  std::string path;  // as messages show it
  std::size_t header_line = 0;
  std::vector<std::string> names;
  std::vector<LineTable> tables;       // by star, in the order of their columns
  std::vector<std::string> summaries;  // by star, each a line
};
std::optional<StarTables> read_each_star(textio::Units& units, std::string_view file, const TableOptions& options,
                                         std::ostream& err, std::size_t threads = 1);

}  // namespace ewdeck::tools
