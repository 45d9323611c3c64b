/*
 * Makes text fit for one line of output by escaping it byte by byte, after cutting it where a
 * limit applies.
 */
#include "tools/line_list/shown_text.h"

#include <cstdio>

namespace ewdeck::tools {

std::string escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up compare above 0x7e even where char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\'' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7e) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string shown_text(std::string_view text, bool quoted) {
  // Cut before escaping, so no escape is split: 40 tabs still give 80 characters.
  std::string out = escaped_text(text.substr(0, shown_text_limit));
  if (quoted) out = '\'' + out + '\'';
  if (text.size() > shown_text_limit) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

}  // namespace ewdeck::tools
