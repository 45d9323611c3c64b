// The error tables of the README and of the manual page are the program's
// own: every error number with its message exactly as the report prints it,
// and no number the program does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "textio/io_error.h"

namespace ewdeck::textio {
namespace {

using Table = std::map<int, std::string>;

std::string read_source_file(const std::string& name) {
  std::ifstream file(std::string(EWDECK_SOURCE_DIR) + "/" + name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The message of every number the program knows, as documented: without the
// unit and file that follow it.
Table program_table() {
  constexpr std::string_view unknown = "unknown error, unit %d, file %s";
  constexpr std::string_view placeholders = ", unit %d, file %s";
  Table table;
  for (int number = 0; number < 1000; ++number) {
    std::string_view text = message_template(static_cast<ErrorNumber>(number));
    if (text == unknown) continue;
    if (text.ends_with(placeholders)) text.remove_suffix(placeholders.size());
    table[number] = std::string(text);
  }
  return table;
}

// README rows "| N | message | when |" of the table whose header is "| N | message |".
Table readme_table(const std::string& readme) {
  Table table;
  std::istringstream lines(readme);
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("| N | message |")) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (!line.starts_with("|")) break;
    std::string_view row = line;
    row.remove_prefix(1);
    const auto bar = row.find('|');
    const auto next = row.find('|', bar + 1);
    if (bar == std::string_view::npos || next == std::string_view::npos) continue;
    const std::string_view number = trimmed(row.substr(0, bar));
    if (!all_digits(number)) continue;  // the separator row
    table[std::stoi(std::string(number))] = std::string(trimmed(row.substr(bar + 1, next - bar - 1)));
  }
  return table;
}

// Manual page entries under EXIT STATUS: ".TP", ".B N", then the message line.
Table manual_table(const std::string& page) {
  Table table;
  std::istringstream lines(page);
  std::string line;
  bool in_section = false;
  std::string previous;
  while (std::getline(lines, line)) {
    if (line.starts_with(".SH ")) in_section = line == ".SH EXIT STATUS";
    if (in_section && previous.starts_with(".B ") && all_digits(previous.substr(3))) {
      const int number = std::stoi(previous.substr(3));
      // 0 to 4 are the statuses of a complete deck or tool run, of a negative result, of a usage
      // error, of a table error and of an output that could not be written.
      if (number > 4) table[number] = line;
    }
    previous = line;
  }
  return table;
}

TEST(ErrorTableDocs, ReadmeListsEveryErrorWithItsMessage) {
  const Table readme = readme_table(read_source_file("README.md"));
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(readme, program_table());
}

TEST(ErrorTableDocs, ManualPageListsEveryErrorWithItsMessage) {
  const Table manual = manual_table(read_source_file("doc/ewdeck.1"));
  ASSERT_FALSE(manual.empty());
  EXPECT_EQ(manual, program_table());
}

}  // namespace
}  // namespace ewdeck::textio
