// A file a tool reads once, start to end (a table, an extract): opened as an
// old unit, read only, so that a missing file or a refused read is reported
// as the session reports its own files.
#pragma once

#include <string>
#include <string_view>

#include "textio/units.h"

namespace ewdeck::tools {

// Opens `file` on `unit` with status old, read only; a failure throws
// IoError. Returns the path that messages show (shown_path).
std::string open_input_file(textio::Units& units, int unit, std::string_view file);

}  // namespace ewdeck::tools
