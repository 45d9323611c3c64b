// `ewdeck check`: reads the line list once, with the search's own record and
// field rules, and tells which records a search could not read and what is
// legal but will surprise.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string_view>

#include "textio/units.h"

namespace ewdeck::tools {

// Diagnostics, and warnings, shown one per line before only their count.
inline constexpr std::size_t shown_per_kind = 50;

// Writes the diagnostics, warnings and the summary line to `out`. Returns the
// exit status: 0 when every record reads, 1 when some do not. A failure to
// open or read the list throws IoError.
int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out);

}  // namespace ewdeck::tools
