// A text from a user's file as a tool's output may show it: on one line,
// with no byte that a terminal would act on, and never longer than a glance.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ewdeck::tools {

// The text with every byte a terminal could act on or would not show as it
// is written as a C escape (\t, \r, \', \\, and \xNN for the other bytes
// below 0x20 or above 0x7e), so a line shows what the file holds; for a path,
// which is shown whole.
std::string escaped_text(std::string_view text);

// How many characters of a text are shown before it is cut.
inline constexpr std::size_t shown_text_limit = 40;

// The text escaped so, and when it has more than 40 characters, cut there and followed by "..." and its full length, as
// in '1234567890123456789012345678901234567890'... (100000 characters). Quoted: between single quotes; otherwise bare,
// for a column of a table.
std::string shown_text(std::string_view text, bool quoted = true);

}  // namespace ewdeck::tools
