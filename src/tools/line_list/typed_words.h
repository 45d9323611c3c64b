// The words a user types into a table, an option or an extract's header:
// the blanks around them do not count, and neither does their case.
#pragma once

#include <string>
#include <string_view>

namespace ewdeck::tools {

// The text without the spaces and tabs around it: an editor or a
// spreadsheet pads with either.
constexpr std::string_view trimmed(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The word in lower case, ASCII letters only: a keyword, a unit or an
// option's value matches whatever its case, and any other byte stays as typed.
inline std::string lowercase(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace ewdeck::tools
