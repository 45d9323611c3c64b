// What a tool says of a table row whose search does not take a record: no
// record matches it, or the search stops at an unreadable one. `build` and
// `answers` name such rows alike.
#pragma once

#include <string>
#include <string_view>

#include "tools/table/measured_line.h"
#include "tools/table/table_pass.h"

namespace ewdeck::tools {

// "no record of code CODE within TOL of WL in LIST", the row's own texts.
std::string not_found_text(const MeasuredLine& row, std::string_view list);

// "a session's search for this line stops with error 64 at PLACE: WHY", the
// unreadable record of a stopped `outcome` and, when it can be told, its field.
std::string stopped_text(const RowOutcome& outcome, std::string_view list);

}  // namespace ewdeck::tools
