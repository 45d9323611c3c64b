// The whole run in-process: the question flow driven by fuzzed console
// answers, line list, journal and model file, in a private directory.
//
// Input: the console answers, then the line list (fort.10), the journal
// (inplines.dat) and the model file (model.dat), each part after a line "%%".
// A part that is not there is a file that does not exist.
//
// Properties:
//  - the run ends with status 0 or with an error of the table that these
//    files and answers can cause;
//  - a failure's report has its exact form: the operating system's line only
//    when there was a refusal, then the severe line naming the unit and the
//    file that unit stands for;
//  - the console shows nothing but the program's prompts, in whole;
//  - the deck holds whole records of the deck's widths only, and a normal
//    end closes it with END and STOP;
//  - the journal is the earlier journal up to a record (where a replay
//    stopped, or all of it) followed by whole section cards and line
//    entries, a cut-short entry only last, and its section cards are the
//    deck's, in order: every record the run wrote is in its file;
//  - every descriptor the run opened is closed again.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck/question_flow.h"
#include "fuzz_check.h"
#include "textio/io_error.h"
#include "textio/run_leftovers.h"
#include "textio/units.h"

namespace {

using ewdeck::textio::ErrorNumber;
using namespace std::string_view_literals;

constexpr std::array prompts = {
    "   star name  "sv,
    "   VTUR(bulence)? (yes=1/no=0)  "sv,
    "   PROF(ile)? (yes=1/no=0)   "sv,
    "   AVER(age)? (yes=1/no=0)  "sv,
    "   CURV(e)? (yes=1/no=0)   "sv,
    "   LINE ? (yes=1/no=0)   "sv,
    "   end of data for the lines? (yes=1/no=0)  "sv,
    "   stop ? (yes=1/no=0)  "sv,
    "   Number N of the microturb. velocities (NMAX=3):  "sv,
    "   Type the values of the N microturb. velocities "sv,
    "   Is some line file already existing?(yes=1/no=0) "sv,
    "   type nablog,minlog,dablog\n"sv,
    "   wavelength (in Nm: es. 4000A=400.0 Nm):  "sv,
    "   matching tolerance (in Nm):  "sv,
    "   equivalent width (in Pm: es. 200 mA=20.0 Pm):  "sv,
    "   code   "sv,
    "\n\n\n   type the name of the model file "sv,
};

// Deck records: keyword cards, model records, END, STOP and the trailer cards
// (80); a replayed AVER (4); the velocity record (5 to 20); the CURV grid
// (21); the line header (81), record A (80) and record B (86).
constexpr std::array deck_widths = {4UL, 5UL, 10UL, 15UL, 20UL, 21UL, 80UL, 81UL, 86UL};

// The errors these inputs can cause: the end of the answers or of a journal
// entry, a missing, blank or unusable file name, a directory read as a
// file, answers or fields that are not numbers, too many velocities.
constexpr std::array reachable = {
    ErrorNumber::end_of_file,      ErrorNumber::file_not_found,
    ErrorNumber::open_failure,     ErrorNumber::read_error,
    ErrorNumber::file_name_error,  ErrorNumber::list_directed_syntax,
    ErrorNumber::input_conversion, ErrorNumber::velocity_count_out_of_range,
};

std::string card(std::string_view word) {
  std::string text(word);
  text.resize(80, ' ');
  return text;
}

std::vector<std::string_view> records_of(std::string_view file) {
  std::vector<std::string_view> records;
  while (!file.empty()) {
    const std::size_t end = file.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);  // every record the run writes ends its line
    records.push_back(file.substr(0, end));
    file.remove_prefix(end + 1);
  }
  return records;
}

bool is_section_card(std::string_view record) {
  return record == card("PROF") || record == card("AVER") || record == card("CURV");
}

// The records a run appends to the journal: whole section cards and line
// entries, a cut-short entry only at the very end: its first four records
// (a failed search), or any part of it when the run failed there.
// Gives the section cards in order, or nothing when `written` is not that.
std::optional<std::vector<std::string_view>> journal_cards(std::string_view written, bool run_failed) {
  static constexpr std::array<std::size_t, 16> entry_widths = {4,  11, 11, 11, 11, 4,  11, 13,
                                                               11, 13, 11, 6,  11, 11, 11, 6};
  if (!written.empty() && written.back() != '\n') return std::nullopt;
  std::vector<std::string_view> records;
  while (!written.empty()) {
    const std::size_t end = written.find('\n');
    records.push_back(written.substr(0, end));
    written.remove_prefix(end + 1);
  }
  std::vector<std::string_view> cards;
  for (std::size_t i = 0; i < records.size();) {
    if (is_section_card(records[i])) {
      cards.push_back(records[i++]);
      continue;
    }
    if (records[i] != "LINE") return std::nullopt;
    const std::size_t left = records.size() - i;
    const bool cut_short = left < entry_widths.size() && (left == 4 || run_failed);
    const std::size_t length = cut_short ? left : entry_widths.size();
    if (left < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      if (records[i + k].size() != entry_widths[k]) return std::nullopt;
    }
    i += length;
  }
  return cards;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    FUZZ_CHECK(got >= 0);
    if (got == 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

std::optional<std::string> read_file(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content = read_all(fd);
  ::close(fd);
  return content;
}

void write_file(const char* name, std::string_view content) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
  ::close(fd);
}

int memory_file(const char* name, std::string_view content) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

int lowest_free_descriptor() {
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

constexpr std::array run_files = {"fort.1", "fort.10", "inplines.dat", "inplines.dat~", "model.dat"};

// The run's own directory, made once; the working directory moves there only
// for the run, so libFuzzer's relative paths keep working.
struct Sandbox {
  std::string path;
  int directory = -1;
  int home = -1;  // where the fuzzer was started

  Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ewdeck-fuzz.XXXXXX";
    FUZZ_CHECK(::mkdtemp(templ.data()) != nullptr);
    path = templ;
    directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(directory >= 0 && home >= 0);
    ::unsetenv("FORT1");
    ::unsetenv("FORT10");
    ::setenv("HOME", path.c_str(), 1);  // "~/" names stay inside
  }
  ~Sandbox() {
    for (const char* name : run_files) ::unlinkat(directory, name, 0);
    ::rmdir(path.c_str());
  }
};

// Names that could reach devices or files outside the sandbox, where a read
// could block or never end (a terminal, /dev/zero): such inputs are skipped.
bool leaves_sandbox(std::string_view answers) {
  while (!answers.empty()) {
    std::size_t end = answers.find('\n');
    if (end == std::string_view::npos) end = answers.size();
    std::string_view line = answers.substr(0, end);
    answers.remove_prefix(std::min(end + 1, answers.size()));
    if (line.find("..") != std::string_view::npos) return true;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty() && line.front() == '/' && line.find_first_not_of("/ ,*0123456789") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

struct Parts {
  std::string_view answers;
  std::optional<std::string_view> line_list, journal, model;
};

Parts split(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= input.size();) {
    if (input.substr(at, 3) == "%%\n" && (at == 0 || input[at - 1] == '\n')) {
      parts.push_back(input.substr(start, at - start));
      at += 3;
      start = at;
      continue;
    }
    const std::size_t next = input.find('\n', at);
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  parts.push_back(input.substr(start));
  Parts out;
  out.answers = parts[0];
  if (parts.size() > 1) out.line_list = parts[1];
  if (parts.size() > 2) out.journal = parts[2];
  if (parts.size() > 3) out.model = parts[3];
  return out;
}

std::string fill(std::string_view text, int unit, std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "%d") {
      out += std::to_string(unit);
      ++i;
    } else if (text.substr(i, 2) == "%s") {
      out += path;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void check_report(const ewdeck::textio::IoError& error, const Sandbox& sandbox, int console_in, int console_out) {
  bool known = false;
  for (const ErrorNumber n : reachable) known = known || n == error.number();
  FUZZ_CHECK(known);

  const ErrorNumber n = error.number();
  const bool refusal = n == ErrorNumber::file_not_found || n == ErrorNumber::open_failure ||
                       n == ErrorNumber::read_error || (n == ErrorNumber::file_name_error && error.os_error());
  FUZZ_CHECK(error.os_error().has_value() == refusal);

  std::string path;
  switch (error.unit()) {
    case 1:
      path = sandbox.path + "/fort.1";
      break;
    case 2:
      path = sandbox.path + "/inplines.dat";
      break;
    case 10:
      path = sandbox.path + "/fort.10";
      break;
    case 3:
      path = error.path();
      break;  // whatever name was typed
    case ewdeck::textio::console_input_unit:
      path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(console_in);
      break;
    case ewdeck::textio::console_output_unit:
      path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(console_out);
      break;
    default:
      ewdeck::fuzz::property_failed("a unit the program has", __FILE__, __LINE__);
  }
  FUZZ_CHECK(error.path() == path);
  if (error.unit() == 3) FUZZ_CHECK(path.starts_with('/') || path == ewdeck::textio::unknown_path);
  // Only answers and the journal's fields are read as numbers; the end of
  // input is met on the console and the journal.
  if (n == ErrorNumber::list_directed_syntax || n == ErrorNumber::velocity_count_out_of_range) {
    FUZZ_CHECK(error.unit() == ewdeck::textio::console_input_unit);
  }

  const std::string report = ewdeck::textio::format_io_report(error);
  std::string expected;
  if (error.os_error()) expected += "ewdeck: " + std::string(std::strerror(*error.os_error())) + "\n";
  expected += "ewdeck: severe (" + std::to_string(static_cast<int>(n)) +
              "): " + fill(ewdeck::textio::message_template(n), error.unit(), path) + "\n";
  if (report != expected) {
    const std::string both = "report:\n" + report + "expected:\n" + expected;
    std::fwrite(both.data(), 1, both.size(), stderr);
  }
  FUZZ_CHECK(report == expected);
}

void check_console(std::string_view shown) {
  while (!shown.empty()) {
    bool matched = false;
    for (const std::string_view prompt : prompts) {
      if (shown.starts_with(prompt)) {
        shown.remove_prefix(prompt.size());
        matched = true;
        break;
      }
    }
    FUZZ_CHECK(matched);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;

  const Parts parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
  if (leaves_sandbox(parts.answers)) return -1;

  FUZZ_CHECK(::fchdir(sandbox.directory) == 0);
  for (const char* name : run_files) ::unlink(name);
  if (parts.line_list) write_file("fort.10", *parts.line_list);
  if (parts.journal) write_file("inplines.dat", *parts.journal);
  if (parts.model) write_file("model.dat", *parts.model);
  const std::string old_journal(parts.journal.value_or(""));

  const int console_in = memory_file("answers", parts.answers);
  const int console_out = memory_file("console", {});
  const int first_free = lowest_free_descriptor();
  int status = 0;
  {
    ewdeck::textio::Units units(console_in, console_out);
    try {
      status = ewdeck::deck::run(units);
    } catch (const ewdeck::textio::IoError& error) {
      check_report(error, sandbox, console_in, console_out);
      // As the fatal report does: the empty files this run created go.
      ewdeck::textio::remove_leftovers();
      units.close_all_quietly();
      status = static_cast<int>(error.number());
    }
    // A process holds one run; here the next run must not see this one's files as its own.
    ewdeck::textio::forget_leftover(sandbox.path + "/fort.1");
    ewdeck::textio::forget_leftover(sandbox.path + "/inplines.dat");
  }

  FUZZ_CHECK(lowest_free_descriptor() == first_free);
  check_console(read_all(console_out));
  ::close(console_in);
  ::close(console_out);

  const std::optional<std::string> deck = read_file("fort.1");
  std::vector<std::string_view> deck_records;
  if (deck) deck_records = records_of(*deck);
  for (const std::string_view record : deck_records) {
    bool width_known = false;
    for (const std::size_t w : deck_widths) width_known = width_known || record.size() == w;
    FUZZ_CHECK(width_known);
  }
  if (status == 0) {
    FUZZ_CHECK(deck_records.size() >= 2);
    FUZZ_CHECK(deck_records[deck_records.size() - 2] == card("END"));
    FUZZ_CHECK(deck_records.back() == card("STOP"));
  }
  // The section cards the deck got before its line data ended.
  std::vector<std::string_view> deck_cards;
  for (const std::string_view record : deck_records) {
    if (record == card("END")) break;
    if (is_section_card(record)) deck_cards.push_back(record);
  }

  const std::optional<std::string> journal = read_file("inplines.dat");
  if (journal) {
    // Where the earlier journal was kept up to: a record boundary no further
    // than the two agree. A last record without line feed gets one first.
    std::size_t common = 0;
    while (common < journal->size() && common < old_journal.size() && (*journal)[common] == old_journal[common]) {
      ++common;
    }
    bool explained = false;
    for (std::size_t kept = common + 1; kept-- > 0 && !explained;) {
      const bool boundary = kept == 0 || kept == old_journal.size() || old_journal[kept - 1] == '\n';
      if (!boundary) continue;
      std::string_view written = std::string_view(*journal).substr(kept);
      if (kept == old_journal.size() && kept > 0 && old_journal.back() != '\n' && written.starts_with('\n')) {
        written.remove_prefix(1);
      }
      const auto cards = journal_cards(written, status != 0);
      explained = cards && *cards == deck_cards;
    }
    FUZZ_CHECK(explained);
  }
  FUZZ_CHECK(::fchdir(sandbox.home) == 0);
  return 0;
}
