// A program's output taken apart as the tests read it: its lines, and the
// words of a line. Header only, like the record builder beside it.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The parts of a text between the `at`s, without them; a last part needs
// no `at` after it, and an `at` that ends the text starts no empty part.
inline std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const std::size_t end = text.find(at);
    parts.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return parts;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> split_lines(std::string_view text) { return split(text, '\n'); }

// The words of a line, as blanks separate them.
inline std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace test_support
