// `ewdeck journal` on any journal: the fuzzed input is the journal's bytes.
//
// Properties:
//  - the status is 0 or 1, and no failure but the record layer's read errors
//    escapes (a regular file holds none);
//  - the table holds only whole lines, none with a control byte;
//  - every line is a comment, a section line (prof, aver, the vtur and curv
//    lines with their comments) or a row of four numbers a session reads;
//  - a row was a complete line entry: there are no more rows than LINE
//    records, and a journal with no LINE record gives no row;
//  - standard error holds one diagnostic per comment naming a record, in the
//    compilers' form; status 1 only with an error among them.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "textio/io_error.h"
#include "textio/units.h"
#include "tools/table/journal_table.h"
#include "tools/table/measured_line.h"

namespace {

const std::string& journal_path() {
  static const std::string path = [] {
    std::string templ = "/tmp/ewdeck-journal-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(templ.data()) != nullptr);
    return templ + "/inplines.dat";
  }();
  return path;
}

bool is_row(std::string_view line) {
  std::size_t words = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i == start) break;
    if (!ewdeck::tools::answer_value(line.substr(start, i - start))) return false;
    ++words;
  }
  return words == 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    const int fd = ::open(journal_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    FUZZ_CHECK(::close(fd) == 0);
  }
  std::ostringstream out;
  std::ostringstream err;
  int status = -1;
  {
    ewdeck::textio::Units units;
    try {
      status = ewdeck::tools::print_journal_table(units, journal_path(), out, err);
    } catch (const ewdeck::textio::IoError&) {
      FUZZ_CHECK(false);
    }
  }
  FUZZ_CHECK(status == 0 || status == 1);

  const std::string table = out.str();
  FUZZ_CHECK(!table.empty() && table.back() == '\n');
  std::size_t rows = 0;
  std::size_t notes = 0;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    for (const char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != '\x7f');
    if (line.starts_with("# record ")) ++notes;
    if (line.starts_with("#")) continue;
    if (line == "prof" || line == "aver" || line.starts_with("vtur   # ") || line.starts_with("curv   # ")) continue;
    FUZZ_CHECK(is_row(line));
    ++rows;
  }
  std::size_t line_records = 0;
  std::size_t at = 0;
  while (at <= bytes.size()) {
    if (bytes.compare(at, 4, "LINE") == 0) ++line_records;
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  FUZZ_CHECK(rows <= line_records);

  const std::string diagnostics = err.str();
  std::size_t reported = 0;
  bool error = false;
  std::istringstream err_lines(diagnostics);
  while (std::getline(err_lines, line)) {
    FUZZ_CHECK(line.starts_with(journal_path() + ':'));
    std::size_t after = journal_path().size() + 1;
    const std::size_t digits = after;
    while (after < line.size() && line[after] >= '0' && line[after] <= '9') ++after;
    FUZZ_CHECK(after > digits);
    const std::string_view severity = std::string_view(line).substr(after);
    const bool is_error = severity.starts_with(": error: ");
    FUZZ_CHECK(is_error || severity.starts_with(": warning: "));
    error = error || is_error;
    ++reported;
  }
  FUZZ_CHECK(reported == notes);
  FUZZ_CHECK((status == 1) == error);
  return 0;
}
