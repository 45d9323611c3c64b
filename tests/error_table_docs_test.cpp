// The error tables of the README and of the manual page are the program's
// own: every error number with its message exactly as the report prints it,
// and no number the program does not have. Beside them both documents list
// the statuses that are not error numbers (results, usage, output failure,
// signals), and the manual page every subcommand and option of the command
// line's table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/subcommands.h"
#include "textio/exit_status.h"
#include "textio/io_error.h"
#include "textio/run_leftovers.h"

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

// The statuses that are not error numbers: the program's own (success, a
// negative result, a usage error, a table error, standard output not
// written), and 128 and the signal for each signal that ends a run with its
// leftovers removed.
std::set<int> other_statuses() {
  std::set<int> statuses;
  for (const ExitStatus status : exit_statuses) statuses.insert(exit_code(status));
  for (const int signal_number : leftover_signals) statuses.insert(128 + signal_number);
  return statuses;
}

// Manual page entries under EXIT STATUS: ".TP", ".B N", then the message
// line. Those of its Errors subsection are the error table, the others the
// other statuses.
struct ManualStatuses {
  Table errors;
  std::set<int> others;
  Table other_lines;  // the line after each other status
};

ManualStatuses manual_statuses(const std::string& page) {
  ManualStatuses statuses;
  std::istringstream lines(page);
  std::string line;
  bool in_section = false;
  bool in_errors = false;
  std::string previous;
  while (std::getline(lines, line)) {
    if (line.starts_with(".SH ")) in_section = line == ".SH EXIT STATUS";
    if (line.starts_with(".SS ")) in_errors = line == ".SS Errors";
    if (in_section && previous.starts_with(".B ") && all_digits(previous.substr(3))) {
      const int number = std::stoi(previous.substr(3));
      if (in_errors) {
        statuses.errors[number] = line;
      } else {
        statuses.others.insert(number);
        statuses.other_lines[number] = line;
      }
    }
    previous = line;
  }
  return statuses;
}

Table manual_table(const std::string& page) { return manual_statuses(page).errors; }

// README rows "| N | meaning |" (or "| N, M | ...") of the table whose header is "| status | meaning |".
std::set<int> readme_statuses(const std::string& readme) {
  std::set<int> statuses;
  std::istringstream lines(readme);
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("| status | meaning |")) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (!line.starts_with("|")) break;
    std::istringstream numbers(line.substr(1, line.find('|', 1) - 1));
    std::string number;
    while (std::getline(numbers, number, ',')) {
      if (all_digits(trimmed(number))) statuses.insert(std::stoi(std::string(trimmed(number))));
    }
  }
  return statuses;
}

// The text of one section of the manual page, from its .SH line to the next.
std::string manual_section(const std::string& page, std::string_view name) {
  const std::string heading = ".SH " + std::string(name) + "\n";
  const std::size_t start = page.find(heading);
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// An option as roff writes it: every '-' as "\-".
std::string roff(std::string_view option) {
  std::string out;
  for (const char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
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

// Every signal that ends a run with its leftovers removed has its status in
// both documents, 128 plus its number, and no other.
TEST(ErrorTableDocs, BothDocumentsListTheSignalStatuses) {
  const std::map<int, std::string> names{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  Table expected;
  for (const int signal_number : leftover_signals) expected[128 + signal_number] = names.at(signal_number);

  Table manual_names;
  for (const auto& [status, line] : manual_statuses(read_source_file("doc/ewdeck.1")).other_lines) {
    if (status > 128) manual_names[status] = line.substr(0, line.find_first_of(": ."));
  }
  EXPECT_EQ(manual_names, expected);

  const std::string readme = read_source_file("README.md");
  for (const auto& [status, name] : expected) {
    EXPECT_NE(readme.find("`" + std::to_string(status) + "` (" + name + ")"), std::string::npos) << status;
  }
}

}  // namespace
}  // namespace ewdeck::textio

namespace ewdeck::textio {
namespace {

TEST(ErrorTableDocs, BothDocumentsListEveryOtherStatus) {
  const ManualStatuses manual = manual_statuses(read_source_file("doc/ewdeck.1"));
  EXPECT_EQ(manual.others, other_statuses());
  EXPECT_EQ(readme_statuses(read_source_file("README.md")), other_statuses());
  // No status means two things: the output failure, a usage error and the
  // results are none of the session's error numbers (64 is find's only as
  // the session's own).
  for (const int status : other_statuses()) {
    EXPECT_EQ(program_table().count(status), 0U) << status;
  }
}

// Every form of every subcommand is in the manual page's synopsis, every
// option of the table in its OPTIONS section, every subcommand in the README.
TEST(ErrorTableDocs, ManualPageHoldsTheCommandLinesTable) {
  const std::string page = read_source_file("doc/ewdeck.1");
  const std::string synopsis = manual_section(page, "SYNOPSIS");
  const std::string options = manual_section(page, "OPTIONS");
  const std::string readme = read_source_file("README.md");
  ASSERT_FALSE(synopsis.empty());
  ASSERT_FALSE(options.empty());
  for (const std::string_view option : {"-h", "--help", "--version", "--"}) {
    EXPECT_NE(options.find(roff(option)), std::string::npos) << option;
  }
  for (const cli::Subcommand& subcommand : cli::subcommands) {
    EXPECT_NE(synopsis.find(".B ewdeck " + std::string(subcommand.name)), std::string::npos) << subcommand.name;
    EXPECT_NE(readme.find("ewdeck " + std::string(subcommand.name)), std::string::npos) << subcommand.name;
    for (const std::string_view option : subcommand.options) {
      EXPECT_NE(options.find(".B " + roff(option) + "\n"), std::string::npos) << option;
      EXPECT_NE(synopsis.find(roff(option)), std::string::npos) << option;
    }
  }
}

}  // namespace
}  // namespace ewdeck::textio
