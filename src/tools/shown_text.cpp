#include "tools/shown_text.h"

namespace ewdeck::tools {

std::string shown_text(std::string_view text, bool quoted) {
  constexpr std::string_view hex = "0123456789abcdef";
  const std::string_view head = text.substr(0, shown_text_limit);
  std::string out;
  if (quoted) out += '\'';
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  if (quoted) out += '\'';
  if (head.size() < text.size()) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

}  // namespace ewdeck::tools
