// The console answers a session needs to build a table's deck, in the order
// the session asks its questions, and `ewdeck answers`, which prints them.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"
#include "tools/table/line_table.h"

namespace ewdeck::tools {

// One answer a line: the star name; VTUR yes and its velocity count, the
// velocities on one line and no to the existing-journal question, or VTUR
// no; then each section's yes, its CURV grid on one line, each of its rows as
// LINE yes and WL, TOL, EW, CODE, and no to LINE; no to every section
// question the table has no section for (once more to AVER after the last
// AVER section); at the end, yes to "end of data" and the model's name, or
// no to it and yes to "stop". `left_out[i]` (by row in table order, when
// given) leaves the i-th row out. The table must be free of errors.
std::vector<std::string> answer_script(const LineTable& table, std::span<const char> left_out = {});

// `ewdeck answers`: reads the table `file` and writes its answer script to
// `out`, one answer a line. Returns 0, or 3 for table errors.
int print_answers(textio::Units& units, std::string_view table, std::ostream& out, std::ostream& err);

}  // namespace ewdeck::tools
