// The line list as the tools read it: opened exactly as a session opens unit
// 10.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "deck/deck_records.h"
#include "textio/units.h"

namespace ewdeck::tools {

using deck::line_list_unit;

// Opens unit 10 as a session does: status old, read only, under the shared
// lock, record length 160. `file` stands in for the default name ($FORT10 or
// fort.10); both go through the same name rules. A failure throws IoError.
// Returns the path that messages show (shown_path).
std::string open_line_list(textio::Units& units, std::optional<std::string_view> file);

}  // namespace ewdeck::tools
