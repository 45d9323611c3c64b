/*
 * Checks whether a text can serve as a directory's name, and puts a star's name into texts that
 * carry the mark. The two functions are independent: the substitution does not check the name it
 * inserts.
 */
#include "tools/table/star_directory.h"

namespace ewdeck::tools {

namespace {

// What a directory's name may hold at most in the file systems users have.
constexpr std::size_t longest_name = 255;

constexpr std::string_view star_mark = "{star}";

}  // namespace

// The first reason that applies is returned, and an empty view means none does. The empty name
// must go first, as `front` and `back` need a character.
std::string_view unsafe_directory_reason(std::string_view name) noexcept {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "it names a directory that is already there (. or ..)";
  if (name.size() > longest_name) return "more than the 255 bytes a directory's name may have";
  if (name.front() == '.') return "it starts with '.', which hides the directory";
  if (name.front() == '-') return "it starts with '-', which commands would take for an option";
  if (name.front() == ' ' || name.back() == ' ') return "blanks at its start or end, which no listing shows";
  for (const char c : name) {
    if (c == '/') return "it holds a '/', which would lead into another directory";
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
  }
  return {};
}

std::string for_star(std::string_view text, std::string_view star) {
  std::string out;
  while (true) {
    const std::size_t at = text.find(star_mark);
    // When no mark is left, `at` is npos and this appends the whole remainder before the loop
    // ends.
    out += text.substr(0, at);
    if (at == std::string_view::npos) break;
    out += star;
    // The search resumes after the mark in `text`, so a mark inside `star` is never expanded.
    text.remove_prefix(at + star_mark.size());
  }
  return out;
}

}  // namespace ewdeck::tools
