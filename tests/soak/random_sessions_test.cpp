// The random-session soak: sessions a user could type, and sessions damaged
// the way files and answers get damaged, run through the program (the
// sanitizer build in its preset). Nothing here predicts a deck; every run is
// held to what must be true of any run:
//
// - it ends by itself (no signal, no hang) with status 0 or a number of the
//   error table;
// - standard error is empty at status 0, and otherwise the exact report: at
//   most one line with an operating system's text, then the severe line with
//   the number of the status, its message and the unit's own path;
// - the deck holds whole records only;
// - nothing written is lost: the same session with its answers cut short
//   either ends exactly as before (it never needed the missing answers) or
//   ends at the end of the input, and then its deck and journal hold exactly
//   what the whole session's held when it showed the same prompt. The moment
//   is known from a trace of every write and truncation of both runs, taken
//   by the test build's interposition library;
// - a system call refused at random (a write, truncation, read or close of
//   one of its files) changes nothing, or ends the run with that refusal's
//   report and files that hold what the whole session's held at one moment
//   before it (for a refused write, exactly every record written before it).
//
// EWDECK_SOAK_SESSIONS sets how many sessions are run (default 300) and
// EWDECK_SOAK_SEED the seed (default: from the clock, printed); a failing
// session is kept under soak-failures/ in the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/faults.h"
#include "e2e/support/files.h"
#include "e2e/support/process.h"
#include "e2e/support/records.h"

namespace e2e::soak {
namespace {

using Random = std::mt19937_64;

std::string lines_text(const std::vector<std::string>& records) { return lines(records); }

int pick(Random& r, int low, int high) { return std::uniform_int_distribution<int>(low, high)(r); }
double uniform(Random& r, double low, double high) { return std::uniform_real_distribution<double>(low, high)(r); }
bool chance(Random& r, double p) { return std::bernoulli_distribution(p)(r); }
template <typename T>
const T& one_of(Random& r, const std::vector<T>& choices) {
  return choices[static_cast<std::size_t>(pick(r, 0, static_cast<int>(choices.size()) - 1))];
}

std::string decimal(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string word(Random& r, int length) {
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 +-";
  std::string text;
  for (int i = 0; i < length; ++i) text += letters[static_cast<std::size_t>(pick(r, 0, 64))];
  return text;
}

// Species codes and the index each gives.
struct Species {
  double code;
  int nelion;
};
const std::vector<Species> kSpecies{{1.00, 1},    {2.01, 8},    {6.00, 31},   {8.01, 44},   {14.01, 80},
                                    {22.00, 127}, {26.00, 151}, {26.01, 152}, {56.01, 332}, {92.02, 549}};

struct Line {
  LineListEntry entry;
  int nelion;
};

Line random_line(Random& r) {
  const Species& species = one_of(r, kSpecies);
  LineListEntry e;
  e.wl = std::round(uniform(r, 300.0, 900.0) * 1e4) / 1e4;
  e.gflog = std::round(uniform(r, -5.0, 1.0) * 1e3) / 1e3;
  e.code = species.code;
  e.e = std::round(uniform(r, 0.0, 60000.0) * 1e3) / 1e3;
  e.xj = pick(r, 0, 16) / 2.0;
  e.label = word(r, pick(r, 0, 10));
  e.ep = std::round(uniform(r, 0.0, 90000.0) * 1e3) / 1e3;
  e.xjp = pick(r, 0, 16) / 2.0;
  e.labelp = word(r, pick(r, 0, 10));
  e.gammar = std::round(uniform(r, 0.0, 9.9) * 1e2) / 1e2;
  e.gammas = std::round(uniform(r, -9.9, 0.0) * 1e2) / 1e2;
  e.gammaw = std::round(uniform(r, -9.9, 0.0) * 1e2) / 1e2;
  e.ref = word(r, pick(r, 0, 4));
  e.nblo = pick(r, 0, 99);
  e.nbup = pick(r, 0, 99);
  e.iso1 = pick(r, 0, 999);
  e.x1 = std::round(uniform(r, -9.9, 9.9) * 1e3) / 1e3;
  e.iso2 = pick(r, 0, 999);
  e.x2 = std::round(uniform(r, -9.9, 9.9) * 1e3) / 1e3;
  e.other1 = word(r, pick(r, 0, 10));
  e.other2 = word(r, pick(r, 0, 10));
  e.lande = pick(r, 0, 99999);
  e.landeg = pick(r, 0, 99999);
  e.isoshift = pick(r, -99999, 999999);
  e.alpha = std::round(uniform(r, 0.0, 0.999) * 1e3) / 1e3;
  return {e, species.nelion};
}

// The bytes files and answers get damaged with.
const std::string kOddBytes = std::string("0123456789 .,-+/*eEdDqQxX'\"\t\r\n\x1a\xff") + '\0';

// One to three kinds of damage: bytes changed, cut, doubled or dropped, an
// overlong line, a lone end-of-file mark, the last line end taken away.
std::string damaged(std::string text, Random& r) {
  const int damages = pick(r, 1, 3);
  for (int d = 0; d < damages; ++d) {
    const auto size = static_cast<int>(text.size());
    const auto at = static_cast<std::size_t>(size == 0 ? 0 : pick(r, 0, size - 1));
    switch (pick(r, 0, 7)) {
      case 0:
      case 1:
        if (!text.empty())
          text[at] = kOddBytes[static_cast<std::size_t>(pick(r, 0, static_cast<int>(kOddBytes.size()) - 1))];
        break;
      case 2:
        text.resize(at);
        break;
      case 3:
        text.insert(at, text.substr(at, static_cast<std::size_t>(pick(r, 1, 200))));
        break;
      case 4:
        text.erase(at, static_cast<std::size_t>(pick(r, 1, 40)));
        break;
      case 5:
        text.insert(
            at, std::string(static_cast<std::size_t>(pick(r, 200, 6000)), one_of(r, std::vector<char>{'9', ' ', 'x'})) +
                    "\n");
        break;
      case 6:
        text.insert(at, "\x1a\n");
        break;
      default:
        if (!text.empty() && text.back() == '\n') text.pop_back();
        break;
    }
  }
  return text;
}

struct Session {
  std::vector<Line> lines;
  std::string line_list;
  std::optional<std::string> journal;  // none: no journal file
  std::optional<std::string> model;    // none: no model file
  std::vector<std::string> answers;
};

std::string journal_of(const std::vector<Line>& lines, Random& r) {
  std::vector<std::string> records;
  const int parts = pick(r, 0, 5);
  for (int p = 0; p < parts; ++p) {
    switch (pick(r, 0, 5)) {
      case 0:
        records.push_back(card80(one_of(r, std::vector<std::string>{"PROF", "AVER", "CURV"})));
        break;
      case 1:
        append(records, journal_fragment(static_cast<float>(uniform(r, 300, 900)), 0.01f, 12.5f));
        break;
      default: {
        const Line& line = one_of(r, lines);
        JournalLine entry = journalled(static_cast<float>(line.entry.wl), 0.01f,
                                       static_cast<float>(uniform(r, 0.1, 300.0)), matched(line.entry, line.nelion));
        if (chance(r, 0.1)) entry.alpha = 123.0f;  // too wide for its field: asterisks
        std::vector<std::string> written = journal_entry(entry);
        if (chance(r, 0.1)) written.front() = "line";
        append(records, written);
      }
    }
  }
  return lines_text(records);
}

// An answer as a user might type it, now and then in an odd but valid form.
std::string yes_no(Random& r, bool yes) {
  if (chance(r, 0.9)) return yes ? "1" : "0";
  return yes ? one_of(r, std::vector<std::string>{" 1", "1,", "1 0", "+1", "01", "1 /"})
             : one_of(r, std::vector<std::string>{"2", "-1", " 0 ", "0,", ",", "/", ""});
}

std::string model_answer(Random& r) {
  if (chance(r, 0.7)) return one_of(r, std::vector<std::string>{"model.dat", "  model.dat  ", "~/model.dat"});
  return one_of(r, std::vector<std::string>{"missing.dat", "", "   ", "model.dat/x", ".", std::string(5000, 'm')});
}

// Whether the search finds the answered line, compared in single precision.
bool listed(const std::vector<Line>& lines, const std::string& wavelength, const std::string& tolerance,
            const std::string& code) {
  const float wlobs = std::strtof(wavelength.c_str(), nullptr);
  const float wltol = std::strtof(tolerance.c_str(), nullptr);
  const float code1 = std::strtof(code.c_str(), nullptr);
  for (const Line& line : lines) {
    const float wl = reread(fixed(static_cast<float>(line.entry.wl), 11, 4));
    const float species = reread(fixed(static_cast<float>(line.entry.code), 6, 2));
    if (std::fabs(wl - wlobs) <= wltol && species == code1) return true;
  }
  return false;
}

// Walks the questions as the program asks them, choosing answers that fit.
// After damage the program may walk elsewhere; the answers then just fit less.
std::vector<std::string> plausible_answers(const std::vector<Line>& lines, Random& r) {
  std::vector<std::string> a;
  a.push_back(chance(r, 0.1) ? "" : word(r, pick(r, 1, 70)));
  enum class Step { vtur, prof, aver, curv, line, end, stop };
  const bool vtur = chance(r, 0.4);
  a.push_back(yes_no(r, vtur));
  Step step = vtur ? Step::vtur : Step::prof;
  int k = 0;
  for (int questions = 0; questions < 40; ++questions) {
    switch (step) {
      case Step::vtur: {
        const int n = chance(r, 0.95) ? pick(r, 0, 3) : one_of(r, std::vector<int>{4, -1, 2147483647});
        a.push_back(std::to_string(n));
        std::string velocities;
        for (int v = 0; v < n && v < 3; ++v) velocities += decimal(uniform(r, 0.0, 5.0), pick(r, 0, 3)) + " ";
        if (chance(r, 0.1)) velocities = one_of(r, std::vector<std::string>{"3*1.5", "/", "1,,2", "1.0e0 2 /"});
        a.push_back(velocities);
        a.push_back(one_of(r, std::vector<std::string>{"0", "1", "1", "2"}));
        k = 1;
        step = Step::line;
        break;
      }
      case Step::prof:
      case Step::aver:
      case Step::curv: {
        const bool yes = chance(r, 0.5);
        a.push_back(yes_no(r, yes));
        if (!yes) {
          step = step == Step::prof ? Step::aver : step == Step::aver ? Step::curv : Step::end;
          break;
        }
        if (step == Step::curv) {
          a.push_back(std::to_string(pick(r, -5, 40)) + " " + decimal(uniform(r, -9, 0), 2) + "," +
                      decimal(uniform(r, 0, 1), 2));
        }
        k = step == Step::prof ? 2 : step == Step::aver ? 3 : 4;
        step = Step::line;
        break;
      }
      case Step::line: {
        const bool yes = chance(r, 0.65);
        a.push_back(yes_no(r, yes));
        if (!yes) {
          step = k == 1 ? Step::prof : (k == 2 || k == 3) ? Step::aver : Step::end;
          break;
        }
        const Line& line = one_of(r, lines);
        const bool aim = chance(r, 0.85);
        const std::string wavelength = aim ? decimal(line.entry.wl, pick(r, 2, 4)) : decimal(uniform(r, 300, 900), 2);
        const std::string tolerance = one_of(r, std::vector<std::string>{"0.01", "0.01", "0.01", "0.5", "0", "1e-3"});
        const std::string code = aim ? decimal(line.entry.code, 2) : decimal(one_of(r, kSpecies).code, pick(r, 0, 2));
        append(a, {wavelength, tolerance, decimal(uniform(r, 0.0, 400.0), pick(r, 0, 3)), code});
        // A line the line list does not hold ends the line data: the model file is asked next.
        if (!listed(lines, wavelength, tolerance, code)) {
          a.push_back(model_answer(r));
          return a;
        }
        break;
      }
      case Step::end: {
        const bool yes = chance(r, 0.5);
        a.push_back(yes_no(r, yes));
        if (yes) {
          a.push_back(model_answer(r));
          return a;
        }
        step = Step::stop;
        break;
      }
      case Step::stop: {
        const bool yes = chance(r, 0.6);
        a.push_back(yes_no(r, yes));
        if (yes) return a;
        step = Step::vtur;
        break;
      }
    }
  }
  return a;
}

const std::vector<std::string> kOddAnswers{
    "yes",  "no",  "1y",   "*",   "3*",  "2147483648", "-2147483649",
    "1e39", "nan", "inf",  "-",   "--1", "'1'",        "\"",
    "1+2",  "/",   "",     ",",   ",,",  "\x1a",       std::string(6000, '9'),
    "1\r",  "\t1", "0x10", "1d2", "1q2", "4*",         "T",
    ".",
};

std::vector<std::string> damaged_answers(std::vector<std::string> a, Random& r) {
  const int damages = pick(r, 1, 2);
  for (int d = 0; d < damages && !a.empty(); ++d) {
    const auto at = static_cast<std::size_t>(pick(r, 0, static_cast<int>(a.size()) - 1));
    switch (pick(r, 0, 3)) {
      case 0:
        a[at] = one_of(r, kOddAnswers);
        break;
      case 1:
        a.insert(a.begin() + static_cast<std::ptrdiff_t>(at), one_of(r, kOddAnswers));
        break;
      case 2:
        a.erase(a.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      default:
        a[at] = damaged(a[at], r);
        break;
    }
  }
  return a;
}

Session random_session(Random& r) {
  Session s;
  const int count = pick(r, 1, 6);
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    s.lines.push_back(random_line(r));
    records.push_back(line_list_record(s.lines.back().entry));
  }
  s.line_list = lines_text(records);
  if (chance(r, 0.3)) s.line_list = damaged(s.line_list, r);

  if (chance(r, 0.6)) {
    s.journal = journal_of(s.lines, r);
    if (chance(r, 0.3)) s.journal = damaged(*s.journal, r);
  }
  if (chance(r, 0.9)) {
    std::vector<std::string> model;
    const int cards = pick(r, 0, 12);
    for (int i = 0; i < cards; ++i) {
      model.push_back(chance(r, 0.15) ? "BEGIN    ITERATION  15 COMPLETED" : word(r, pick(r, 0, 100)));
    }
    s.model = lines_text(model);
    if (chance(r, 0.2)) s.model = damaged(*s.model, r);
  }
  s.answers = plausible_answers(s.lines, r);
  if (chance(r, 0.4)) s.answers = damaged_answers(s.answers, r);
  return s;
}

// One write or truncation a run made, from the trace.
struct Operation {
  char kind;  // W or T
  int fd;
  std::string path;  // the run's directory shown as <dir>
  long long offset;  // of a write (-1: at the descriptor's offset), or the length cut to
  std::string bytes;
};

void show_dir_as_placeholder(std::string& text, const std::string& dir) {
  for (std::size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "<dir>");
}

std::vector<Operation> read_trace(const std::string& path, const std::string& dir) {
  std::vector<Operation> operations;
  if (!file_exists(path)) return operations;
  const std::string trace = read_file(path);
  std::size_t at = 0;
  while (at < trace.size()) {
    const std::size_t end = trace.find('\n', at);
    if (end == std::string::npos) break;
    const std::string head = trace.substr(at, end - at);
    at = end + 1;
    Operation op{};
    op.kind = head[0];
    const std::size_t space = head.find(' ', 2);
    op.fd = std::stoi(head.substr(2, space - 2));
    const std::size_t tab = head.find('\t', space);
    op.path = head.substr(space + 1, tab - space - 1);
    show_dir_as_placeholder(op.path, dir);
    const std::size_t second_tab = head.find('\t', tab + 1);
    op.offset = std::stoll(head.substr(tab + 1, second_tab - tab - 1));
    if (op.kind == 'W') {
      const auto count = static_cast<std::size_t>(std::stoull(head.substr(second_tab + 1)));
      op.bytes = trace.substr(at, count);
      at += count + 1;
    }
    operations.push_back(std::move(op));
  }
  return operations;
}

// What a file held after the first `done` operations of a run.
// What a failed run leaves of a file that held `content`: nothing at all when
// the run created it and it is still empty (such a leftover is removed).
std::optional<std::string> left_after_failure(std::string content, bool created_by_the_run) {
  if (created_by_the_run && content.empty()) return std::nullopt;
  return content;
}

std::string file_after(const std::vector<Operation>& operations, std::size_t done, const std::string& path,
                       std::string content) {
  for (std::size_t i = 0; i < done && i < operations.size(); ++i) {
    const Operation& op = operations[i];
    if (op.path != path) continue;
    const auto offset = static_cast<std::size_t>(op.offset < 0 ? 0 : op.offset);
    if (op.kind == 'T') {
      content.resize(offset);
    } else {
      if (content.size() < offset + op.bytes.size()) content.resize(offset + op.bytes.size());
      content.replace(offset, op.bytes.size(), op.bytes);
    }
  }
  return content;
}

std::size_t console_writes(const std::vector<Operation>& operations) {
  return static_cast<std::size_t>(
      std::count_if(operations.begin(), operations.end(), [](const Operation& op) { return op.fd == 1; }));
}

// The number of operations up to and including the n-th write to the console.
std::size_t through_console_write(const std::vector<Operation>& operations, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (operations[i].fd == 1 && ++seen == n) return i + 1;
  }
  return operations.size();
}

// What one run left behind.
struct Outcome {
  RunResult result;
  std::optional<std::string> deck;
  std::optional<std::string> journal;
  std::vector<Operation> trace;
};

std::optional<std::string> contents(const std::string& path) {
  if (!file_exists(path)) return std::nullopt;
  return read_file(path);
}

// A system call refused in a run: the file is named inside the run's directory.
struct Refusal {
  std::string call;
  std::string file;
  int unit;
  int at;
  int error;
  int number;  // the error the refusal must be reported as
};

Outcome run_session(const Session& s, std::size_t answers_given, const std::optional<Refusal>& refusal = {}) {
  TempDir dir;
  write_file(dir.file("fort.10"), s.line_list);
  if (s.journal) write_file(dir.file("inplines.dat"), *s.journal);
  if (s.model) write_file(dir.file("model.dat"), *s.model);
  RunOptions options;
  options.env["HOME"] = dir.path();
  for (std::size_t i = 0; i < answers_given; ++i) options.script += s.answers[i] + "\n";
  options.timeout_seconds = 30;
  TempDir trace;
  trace_writes(options.env, trace.file("trace"));
  if (refusal) inject(options.env, Fault{refusal->call, dir.file(refusal->file), refusal->at, refusal->error});
  Outcome outcome{run_ewdeck(dir.path(), options), contents(dir.file("fort.1")), contents(dir.file("inplines.dat")),
                  read_trace(trace.file("trace"), dir.path())};
  // Console paths name the process; make runs comparable.
  for (const std::string& path : {outcome.result.console_input_path(), outcome.result.console_output_path()}) {
    for (std::size_t at; (at = outcome.result.err.find(path)) != std::string::npos;) {
      outcome.result.err.replace(at, path.size(), path.back() == '0' ? "<console input>" : "<console output>");
    }
  }
  show_dir_as_placeholder(outcome.result.err, dir.path());
  return outcome;
}

const std::map<int, std::string> kMessages{
    {9, "permission to access file denied"},
    {10, "cannot overwrite existing file"},
    {20, "REWIND error"},
    {24, "end-of-file during read"},
    {28, "CLOSE error"},
    {29, "file not found"},
    {30, "open failure"},
    {38, "error during write"},
    {39, "error during read"},
    {42, "no such device"},
    {43, "file name specification error"},
    {47, "write to READONLY file"},
    {59, "list-directed I/O syntax error"},
    {61, "format/variable-type mismatch"},
    {64, "input conversion error"},
    {65, "number of microturbulence velocities outside 0 to 3 (NMAX=3)"},
    {269, "Another process has this file locked for shared/exclusive use"},
    {603, "too many open files"},
};
// Errors that come with the operating system's reason, and those that never do.
const std::set<int> kWithReason{9, 10, 20, 28, 29, 30, 38, 39, 42, 269, 603};
const std::set<int> kWithoutReason{24, 47, 59, 61, 64, 65};

bool is_system_text(const std::string& text) {
  for (int e = 1; e < 134; ++e) {
    if (text == std::strerror(e)) return true;
  }
  return false;
}

// The path a message shows for a unit: the program's own files and console.
bool is_unit_path(int unit, const std::string& path) {
  switch (unit) {
    case 1:
      return path == "<dir>/fort.1";
    case 2:
      return path == "<dir>/inplines.dat";
    case 10:
      return path == "<dir>/fort.10";
    case -3:
      return path == "<console input>";
    case -2:
      return path == "<console output>";
    case 3:
      return path == "\"Unknown\"" || path.front() == '/' || path.rfind("<dir>/", 0) == 0;
    default:
      return false;
  }
}

// Empty when the run is sound on its own, else what is wrong.
std::string judge(const Outcome& o) {
  const RunResult& r = o.result;
  if (!r.exited) return "ended by signal " + std::to_string(r.signal);
  if (r.exit_status == 0) {
    if (!r.err.empty()) return "status 0 with a report";
  } else {
    static const std::regex severe_line(R"(ewdeck: severe \((\d+)\): ([^\n]*)\n)");
    const std::size_t first_end = r.err.find('\n');
    const bool two_lines = first_end != std::string::npos && first_end + 1 < r.err.size();
    const std::string last = two_lines ? r.err.substr(first_end + 1) : r.err;
    std::smatch m;
    if (!std::regex_match(last, m, severe_line)) return "not a report";
    const int number = std::stoi(m[1]);
    const auto message = kMessages.find(number);
    if (message == kMessages.end()) return "not a number of the error table";
    if ((number & 0xff) != r.exit_status) return "status is not the error number";
    const std::string text = m[2];
    if (number == 603) {
      if (text != message->second) return "wrong message";
    } else {
      static const std::regex unit_and_file(R"(, unit (-?\d+), file ([^\n]+))");
      std::smatch where;
      const std::string rest = text.substr(std::min(text.size(), message->second.size()));
      if (text.rfind(message->second, 0) != 0 || !std::regex_match(rest, where, unit_and_file)) return "wrong message";
      if (!is_unit_path(std::stoi(where[1]), where[2])) return "wrong unit or path";
    }
    if (two_lines) {
      const std::string reason = r.err.substr(0, first_end);
      if (reason.rfind("ewdeck: ", 0) != 0 || !is_system_text(reason.substr(8))) return "first line is no reason";
      if (kWithoutReason.count(number) != 0) return "a reason where there is none";
    } else if (kWithReason.count(number) != 0) {
      return "the reason is missing";
    }
  }
  if (o.deck && !o.deck->empty() && o.deck->back() != '\n') return "the deck ends inside a record";
  return "";
}

// The cut run against the whole one.
std::string compare(const Session& s, const Outcome& whole, const Outcome& cut) {
  const bool same = cut.result.exit_status == whole.result.exit_status && cut.result.err == whole.result.err &&
                    cut.result.out == whole.result.out && cut.deck == whole.deck && cut.journal == whole.journal;
  if (same) return "";
  if (cut.result.exit_status != 24 || cut.result.err !=
                                          "ewdeck: severe (24): end-of-file during read, unit -3, file "
                                          "<console input>\n") {
    return "the cut session ends otherwise, before its answers ran out";
  }
  // The cut run stopped at the answer after its last prompt; the whole run
  // had written the same when it showed that prompt, and nothing more.
  const std::size_t moment = through_console_write(whole.trace, console_writes(cut.trace));
  if (cut.deck != left_after_failure(file_after(whole.trace, moment, "<dir>/fort.1", ""), true)) {
    return "the cut session's deck is not what the whole one's held at the same prompt";
  }
  if (cut.journal !=
      left_after_failure(file_after(whole.trace, moment, "<dir>/inplines.dat", s.journal.value_or("")), !s.journal)) {
    return "the cut session's journal is not what the whole one's held at the same prompt";
  }
  if (whole.result.out.compare(0, cut.result.out.size(), cut.result.out) != 0) {
    return "the cut session's prompts are not the start of the whole one's";
  }
  return "";
}

bool same_ending(const Outcome& a, const Outcome& b) {
  return a.result.exit_status == b.result.exit_status && a.result.err == b.result.err && a.result.out == b.result.out &&
         a.deck == b.deck && a.journal == b.journal;
}

// A refusal of one of the calls the whole session made, chosen at random.
std::optional<Refusal> random_refusal(const Outcome& whole, Random& r) {
  struct Target {
    const char* call;
    const char* file;
    int unit;
    int number;
  };
  static const std::vector<Target> targets{
      {"write", "fort.1", 1, 38},          {"write", "inplines.dat", 2, 38}, {"truncate", "fort.1", 1, 38},
      {"truncate", "inplines.dat", 2, 38}, {"read", "fort.10", 10, 39},      {"read", "inplines.dat", 2, 39},
      {"read", "model.dat", 3, 39},        {"close", "fort.1", 1, 28},       {"close", "inplines.dat", 2, 28},
      {"close", "fort.10", 10, 28},        {"close", "model.dat", 3, 28},
  };
  const Target& target = one_of(r, targets);
  int at = pick(r, 1, 2);
  if (std::string(target.call) == "write" || std::string(target.call) == "truncate") {
    const char kind = std::string(target.call) == "write" ? 'W' : 'T';
    const std::string path = std::string("<dir>/") + target.file;
    const auto made = std::count_if(whole.trace.begin(), whole.trace.end(),
                                    [&](const Operation& op) { return op.kind == kind && op.path == path; });
    if (made == 0) return std::nullopt;
    at = pick(r, 1, static_cast<int>(made));
  }
  const int error = std::string(target.call) == "write" && chance(r, 0.5) ? ENOSPC : EIO;
  return Refusal{target.call, target.file, target.unit, at, error, target.number};
}

// The run with a refused call against the whole one: either the call was never
// made (or its refusal changed nothing) and the run ended as before, or it
// ended with the refusal's report, and its files are what the whole run's
// were at one moment: for a refused write, just before that write.
std::string compare_refused(const Session& s, const Outcome& whole, const Outcome& refused, const Refusal& refusal) {
  if (same_ending(refused, whole)) return "";
  const std::string report = "ewdeck: " + std::string(std::strerror(refusal.error)) + "\newdeck: severe (" +
                             std::to_string(refusal.number) + "): " + kMessages.at(refusal.number) + ", unit " +
                             std::to_string(refusal.unit) + ", file <dir>/" + refusal.file + "\n";
  if (refused.result.err != report) return "the refusal is not reported as it should be";
  if (whole.result.out.compare(0, refused.result.out.size(), refused.result.out) != 0) {
    return "the prompts are not the start of the whole session's";
  }
  std::vector<std::size_t> moments;
  if (refusal.call == "write") {
    int seen = 0;
    for (std::size_t i = 0; i < whole.trace.size(); ++i) {
      const Operation& op = whole.trace[i];
      if (op.kind == 'W' && op.path == "<dir>/" + refusal.file && ++seen == refusal.at) moments.push_back(i);
    }
  } else {
    for (std::size_t i = 0; i <= whole.trace.size(); ++i) moments.push_back(i);
  }
  for (const std::size_t moment : moments) {
    if (refused.deck == left_after_failure(file_after(whole.trace, moment, "<dir>/fort.1", ""), true) &&
        refused.journal ==
            left_after_failure(file_after(whole.trace, moment, "<dir>/inplines.dat", s.journal.value_or("")),
                               !s.journal)) {
      return "";
    }
  }
  return "the files are not what the whole session's were before the refusal";
}

// How a run ended, for the closing summary: status 0, or the error and unit.
std::string ending(const Outcome& o) {
  if (o.result.exit_status == 0) return "status 0";
  static const std::regex severe(R"(ewdeck: severe \((\d+)\): [^\n]*?(, unit -?\d+)?(, file [^\n]*)?\n$)");
  std::smatch m;
  if (!std::regex_search(o.result.err, m, severe)) return "status " + std::to_string(o.result.exit_status);
  return "error " + m[1].str() + m[2].str();
}

void keep(const Session& s, const std::string& name, const std::string& why) {
  const std::filesystem::path dir = std::filesystem::path("soak-failures") / name;
  std::filesystem::create_directories(dir);
  write_file((dir / "fort.10").string(), s.line_list);
  if (s.journal) write_file((dir / "inplines.dat").string(), *s.journal);
  if (s.model) write_file((dir / "model.dat").string(), *s.model);
  std::string answers;
  for (const auto& answer : s.answers) answers += answer + "\n";
  write_file((dir / "answers").string(), answers);
  write_file((dir / "why").string(), why + "\n");
}

std::uint64_t setting(const char* name, std::uint64_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

TEST(Soak, RandomSessions) {
  const auto clock = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const std::uint64_t seed = setting("EWDECK_SOAK_SEED", clock % 1000000007);
  const std::uint64_t sessions = setting("EWDECK_SOAK_SESSIONS", 300);
  std::cout << "soak: " << sessions << " sessions from seed " << seed << " (EWDECK_SOAK_SEED=" << seed
            << " runs them again)\n";
  RecordProperty("seed", std::to_string(seed));

  std::map<std::string, int> outcomes;
  int failures = 0;
  for (std::uint64_t i = 0; i < sessions && failures < 10; ++i) {
    Random r(seed * 1000003 + i);
    const Session s = random_session(r);
    const Outcome whole = run_session(s, s.answers.size());
    const std::size_t cut_at = static_cast<std::size_t>(pick(r, 0, static_cast<int>(s.answers.size())));
    const Outcome cut = run_session(s, cut_at);

    std::string why = judge(whole);
    if (why.empty()) why = judge(cut);
    if (why.empty()) why = compare(s, whole, cut);
    const std::optional<Refusal> refusal = chance(r, 0.5) ? random_refusal(whole, r) : std::nullopt;
    if (why.empty() && refusal) {
      const Outcome refused = run_session(s, s.answers.size(), refusal);
      ++outcomes[same_ending(refused, whole) ? "refused call, no change" : "refused call, " + ending(refused)];
      why = judge(refused);
      if (why.empty()) why = compare_refused(s, whole, refused, *refusal);
      if (!why.empty()) {
        why += " (" + refusal->call + " " + std::to_string(refusal->at) + " of " + refusal->file + " refused with " +
               std::strerror(refusal->error) + ")\n" + refused.result.err;
      }
    }
    ++outcomes[ending(whole)];
    if (!why.empty()) {
      ++failures;
      const std::string name = std::to_string(seed) + "-" + std::to_string(i);
      keep(s, name,
           why + "\ncut after " + std::to_string(cut_at) + " answers\nstatus " +
               std::to_string(whole.result.exit_status) + "\n" + whole.result.err + "cut: status " +
               std::to_string(cut.result.exit_status) + "\n" + cut.result.err);
      ADD_FAILURE() << "session " << name << ": " << why << " (kept in soak-failures/" << name << ")\n"
                    << whole.result.err << "cut after " << cut_at << ": " << cut.result.err;
    }
  }
  std::cout << "soak: how the sessions ended\n";
  for (const auto& [how, count] : outcomes) std::cout << "  " << count << "  " << how << "\n";
}

}  // namespace
}  // namespace e2e::soak
