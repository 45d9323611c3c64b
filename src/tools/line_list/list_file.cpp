/*
 * Opens the line list's unit with the shared request, then looks it up for its displayable path.
 */
#include "tools/line_list/list_file.h"

#include "tools/line_list/diagnostics.h"

namespace ewdeck::tools {

std::string open_line_list(textio::Units& units, std::optional<std::string_view> file) {
  units.open_unit(deck::line_list_request(file));
  return shown_path(units.find(line_list_unit)->path);
}

}  // namespace ewdeck::tools
