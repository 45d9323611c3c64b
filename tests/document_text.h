// Reading the project's own documents (README.md, doc/*.md) the way their
// tests need: the file itself, the rows of one of its tables, the code spans
// of a text, and whether every link leads to a file or a heading that exists.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ewdeck::documents {

inline const std::filesystem::path source_dir = EWDECK_SOURCE_DIR;

// A file of the source tree, by its path from the top.
inline std::string read_source_file(std::string_view name) {
  std::ifstream file(source_dir / name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + std::string(name));
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The lines of a Markdown text outside its fenced code blocks.
inline std::vector<std::string> prose_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  bool in_code = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      in_code = !in_code;
      continue;
    }
    if (!in_code) lines.push_back(line);
  }
  return lines;
}

// The cells of every row of the table whose header line is `header`, the
// separator row left out. Empty when there is no such table.
inline std::vector<std::vector<std::string>> table_rows(const std::string& text, std::string_view header) {
  std::vector<std::vector<std::string>> rows;
  bool in_table = false;
  for (const std::string& line : prose_lines(text)) {
    if (!in_table) {
      in_table = line == header;
      continue;
    }
    if (!line.starts_with("|")) break;
    if (line.starts_with("|---")) continue;
    std::vector<std::string> cells;
    std::size_t at = 1;
    for (std::size_t bar = line.find('|', at); bar != std::string::npos; bar = line.find('|', at)) {
      cells.push_back(trimmed(std::string_view(line).substr(at, bar - at)));
      at = bar + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

// The texts between backticks, in order.
inline std::vector<std::string> code_spans(std::string_view text) {
  std::vector<std::string> spans;
  for (std::size_t open = text.find('`'); open != std::string_view::npos;) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    spans.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

// The anchor a heading's text gets where the documents are read: lower case,
// blanks as hyphens, every other character but letters, digits, '-' and '_'
// dropped.
inline std::string heading_anchor(std::string_view heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(u));
    if (c == ' ') anchor += '-';
  }
  return anchor;
}

inline std::set<std::string> heading_anchors(const std::string& text) {
  std::set<std::string> anchors;
  for (const std::string& line : prose_lines(text)) {
    if (!line.starts_with('#')) continue;
    const std::size_t text_at = line.find_first_not_of('#');
    if (text_at == std::string::npos || line[text_at] != ' ') continue;
    anchors.insert(heading_anchor(line.substr(text_at + 1)));
  }
  return anchors;
}

// The links of the document `name` that lead nowhere: to a heading it does
// not have ("#anchor"), to a file that does not exist (relative to the
// document's own directory), or to a heading that file does not have.
// Links to other sites are not followed.
inline std::vector<std::string> broken_links(std::string_view name) {
  const std::string text = read_source_file(name);
  const std::filesystem::path directory = std::filesystem::path(name).parent_path();
  std::vector<std::string> broken;
  for (const std::string& line : prose_lines(text)) {
    for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const std::size_t end = line.find(')', at + 2);
      if (end == std::string::npos) continue;
      const std::string target = line.substr(at + 2, end - at - 2);
      if (target.find("://") != std::string::npos) continue;
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? std::string() : target.substr(hash + 1);
      const std::filesystem::path path = (directory / file).lexically_normal();
      if (!file.empty() && !std::filesystem::exists(source_dir / path)) {
        broken.push_back(target);
      } else if (!anchor.empty() &&
                 !heading_anchors(file.empty() ? text : read_source_file(path.string())).contains(anchor)) {
        broken.push_back(target);
      }
    }
  }
  return broken;
}

// A code span that names a test, as "Suite.Name".
inline bool names_a_test(std::string_view span) {
  const std::size_t dot = span.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= span.size()) return false;
  if (!std::isupper(static_cast<unsigned char>(span[0])) || !std::isupper(static_cast<unsigned char>(span[dot + 1]))) {
    return false;
  }
  for (std::size_t i = 0; i < span.size(); ++i) {
    if (i != dot && !std::isalnum(static_cast<unsigned char>(span[i]))) return false;
  }
  return true;
}

// Every test of tests/, as "Suite.Name".
inline std::set<std::string> defined_tests() {
  std::set<std::string> tests;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir / "tests")) {
    if (entry.path().extension() != ".cpp") continue;
    std::istringstream lines(read_source_file(std::filesystem::relative(entry.path(), source_dir).string()));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t open = line.find('(');
      if (!line.starts_with("TEST") || open == std::string::npos) continue;
      const std::size_t comma = line.find(", ", open);
      const std::size_t close = line.find(')', open);
      if (comma == std::string::npos || close == std::string::npos || comma > close) continue;
      tests.insert(line.substr(open + 1, comma - open - 1) + "." + line.substr(comma + 2, close - comma - 2));
    }
  }
  return tests;
}

// The source directories a path may start from: the top of the tree, or src/
// as an #include names a header.
inline bool from_the_top(std::string_view first) {
  return first == "src" || first == "tests" || first == "bench" || first == "doc" || first == "examples";
}
inline bool from_src(std::string_view first) {
  return first == "cli" || first == "tools" || first == "deck" || first == "textio";
}

// The names in the document's code spans that name nothing: a path of the
// source tree (from its top, or from src/ as an include has it) that does
// not exist, a source file named without its path, a test ("Suite.Name")
// that tests/ does not define.
inline std::vector<std::string> unknown_names(std::string_view name) {
  const std::set<std::string> tests = defined_tests();
  std::vector<std::string> unknown;
  for (const std::string& line : prose_lines(read_source_file(name))) {
    for (const std::string& span : code_spans(line)) {
      if (span.find_first_of(" \"<>(*") != std::string::npos) continue;
      if (names_a_test(span)) {
        if (!tests.contains(span)) unknown.push_back(span);
        continue;
      }
      const std::string first = span.substr(0, span.find('/'));
      if (span.find('/') != std::string::npos) {
        const std::filesystem::path path = from_src(first) ? source_dir / "src" / span : source_dir / span;
        if ((from_the_top(first) || from_src(first)) && !std::filesystem::exists(path)) unknown.push_back(span);
        continue;
      }
      for (const std::string_view extension : {".h", ".cpp", ".cmake", ".md", ".sh"}) {
        if (span.ends_with(extension) && !std::filesystem::exists(source_dir / span)) unknown.push_back(span);
      }
    }
  }
  return unknown;
}

}  // namespace ewdeck::documents
