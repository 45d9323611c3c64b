// The console answers a session needs to build a table's deck, in the order
// the session asks its questions, and `ewdeck answers`, which prints them.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"
#include "tools/table/line_table.h"
#include "tools/table/table_options.h"

namespace ewdeck::tools {

// One answer a line: the star name; VTUR yes and its velocity count, the
// velocities on one line and no to the existing-journal question, or VTUR
// no; then each section's yes, its CURV grid on one line, each of its rows as
// LINE yes and WL, TOL, EW, CODE, and no to LINE; no to every section
// question the table has no section for (once more to AVER after the last
// AVER section); at the end, yes to "end of data" and the model's name, or
// no to it and yes to "stop". `left_out[i]` (by row in table order, when
// given) leaves the i-th row out. The table must be free of errors.
//
// With `line_data_ends_at` (a row in table order, one the line list lacks)
// the script follows the session past that row's search: nothing more of the
// sections, and the model's name at once, as a search that finds nothing
// ends the line data and asks for the model; a table without a model ends
// the script there.
std::vector<std::string> answer_script(const LineTable& table, std::span<const char> left_out = {},
                                       std::optional<std::size_t> line_data_ends_at = {});

struct AnswersRequest {
  std::string_view table;
  // none: every row is scripted and no list is read, unless skip_missing
  // asks for the session's ($FORT10 or fort.10)
  std::optional<std::string_view> line_list;
  bool skip_missing = false;   // leave the rows not found out instead of ending the line data there
  TableOptions table_options;  // the layout, and what a table in another layout cannot say
};

// `ewdeck answers`: reads the table and writes its answer script to `out`,
// one answer a line. With a line list, every row is looked up in one pass
// first, and the script answers what the session will ask: the line data
// ends at the first row not found, or each row not found is left out. Rows
// not found and rows whose search would stop at an unreadable record are
// named on `err`. Returns 0, 1 (the line data ends at a row not found), or 3
// for table errors; a search that would stop at an unreadable record leaves
// as IoError 64, nothing written.
int print_answers(textio::Units& units, const AnswersRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ewdeck::tools
