// The line list of a table tool (build, find --table), opened as a session
// opens unit 10, with what a user needs to hear when there is none: the
// session's report names only fort.10, not how to name another list.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "textio/units.h"

namespace ewdeck::tools {

// open_line_list; when no list is named (no LIST operand, no FORT10) and the
// default one does not exist, says first how to name one, then throws the
// session's IoError as before.
std::string open_table_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& err);

}  // namespace ewdeck::tools
