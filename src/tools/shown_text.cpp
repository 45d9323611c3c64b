/*
 * Makes control bytes visible as hex escapes and shortens long text, noting its full length.
 */
#include "tools/shown_text.h"

namespace ewdeck::tools {

std::string escaped_text(std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so bytes from 0x80 up pass unchanged instead of comparing as negative.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

std::string shown_text(std::string_view text, bool quoted) {
  // Cut before escaping: the limit counts input bytes, so the result may be longer.
  std::string out = escaped_text(text.substr(0, shown_text_limit));
  if (quoted) out = '\'' + out + '\'';
  if (text.size() > shown_text_limit) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

}  // namespace ewdeck::tools
