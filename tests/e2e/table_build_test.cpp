// `ewdeck build` against a real session: for many generated tables the deck
// and the journal of a build are those of a session fed the table's answers,
// answers that this test writes itself from the question cycle. `ewdeck
// answers` fed to a session gives the same files too.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

RunResult run_with(const Session& s, std::vector<std::string> arguments, const std::string& script = "") {
  RunOptions options;
  options.env = s.env;
  options.arguments = std::move(arguments);
  options.script = script;
  return s.run(options);
}

// ListLine and Row refer to these by index. The index one past the end stands for a code in no
// record, which code_text() writes as 99.00.
constexpr std::string_view codes[] = {"26.00", "26.01", "22.00", "12.00", "14.01"};

// A decimal text of `units` counts of 10^-`decimals`.
std::string decimal(long long units, int decimals) {
  const bool negative = units < 0;
  if (negative) units = -units;
  std::string digits = std::to_string(units);
  // Zeros are put in front until a digit stands before the point: 5 with two decimals becomes 005
  // and then 0.05.
  if (digits.size() <= static_cast<std::size_t>(decimals)) {
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  }
  if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  return (negative ? "-" : "") + digits;
}

// One line-list record: wavelength in units of 10^-4 nm.
struct ListLine {
  long long wl4;
  std::size_t code;
  double gflog;
};

struct Row {
  long long wl4;     // the measured wavelength, 10^-4 nm
  long long ew10;    // the equivalent width, 10^-1 pm (= mA)
  std::size_t code;  // into codes; codes past the end are in no record
  bool in_list;
};

enum class Unreadable { none, before_matches, after_matches };

// The settings one generated table is made from. The designated initialisers in cases() must
// follow the order of these fields, so a new field has to be placed with them in mind.
struct Case {
  unsigned seed;
  std::size_t rows;
  bool angstrom = false;
  bool columns = false;    // a five-column layout with a tolerance line
  bool exponents = false;  // numbers in exponent forms
  // An upper limit: make_world() may draw the same row twice, so missing_of() gives the real
  // number.
  std::size_t missing = 0;
  bool skip_missing = false;
  Unreadable unreadable = Unreadable::none;
  bool old_journal = false;
  bool model = true;
};

// The case as the test list shows it: the seed, the rows and what differs
// from a plain table.
void PrintTo(const Case& c, std::ostream* out) {
  *out << "seed " << c.seed << ", " << c.rows << (c.rows == 1 ? " row" : " rows");
  if (c.angstrom) *out << ", angstrom";
  if (c.columns) *out << ", five columns";
  if (c.exponents) *out << ", exponents";
  if (c.missing > 0) *out << ", " << c.missing << " missing" << (c.skip_missing ? " (skipped)" : "");
  if (c.unreadable == Unreadable::before_matches) *out << ", unreadable record before the matches";
  if (c.unreadable == Unreadable::after_matches) *out << ", unreadable record after the matches";
  if (c.old_journal) *out << ", old journal";
  if (!c.model) *out << ", no model";
}

// Sections follow each other in the order vtur, prof, aver, curv, which session_answers() relies
// on; only aver may come more than once. `values` holds the velocities of a vtur section and the
// three numbers of a curv section, and is empty for the others.
struct Section {
  std::string keyword;  // vtur, prof, aver, curv
  std::vector<std::string> values;
  std::vector<Row> rows;
};

// list and list_records run in parallel, the second being the file text of the first.
struct World {
  std::vector<ListLine> list;
  std::vector<std::string> list_records;
  std::vector<Section> sections;
  std::string star = "HD 140283 (test)";
};

std::string code_text(std::size_t code) { return code < std::size(codes) ? std::string(codes[code]) : "99.00"; }

// Three exponent spellings take turns. A wl4 of 4005130, which is 400.5130 nm, becomes 4.005130E2,
// 4005130D-4 or 0.4005130+3, the last with no exponent letter.
std::string nm_text(long long wl4, bool exponent, unsigned form) {
  if (!exponent) return decimal(wl4, 4);
  switch (form % 3) {
    case 0:
      return decimal(wl4, 6) + "E2";  // 4.383550E2
    case 1:
      return std::to_string(wl4) + "D-4";
    default:
      return decimal(wl4, 7) + "+3";  // 0.4383550+3
  }
}

// Everything is drawn from one generator seeded by the case, so a seed gives the same world each
// time. Adding, removing or moving a draw changes what is drawn after it. Remainders are used in
// place of the standard distributions, whose results can differ between libraries.
World make_world(const Case& c) {
  std::mt19937 random(c.seed);
  World w;
  const std::size_t records = std::max<std::size_t>(400, c.rows + 20);
  for (std::size_t i = 0; i < records; ++i) {
    // Neighbouring records lie 513 units, 0.0513 nm, apart, about ten times the tolerance of 0.005
    // nm, so a row moved by at most 20 units is within reach of one wavelength only.
    w.list.push_back({4000000 + static_cast<long long>(i) * 513, random() % std::size(codes),
                      -2.0 + static_cast<double>(random() % 400) / 100.0});
  }
  // A few later records repeat earlier lines: the first in the file is the one taken.
  for (std::size_t i = 0; i < 10; ++i) {
    ListLine repeat = w.list[random() % w.list.size()];
    // The changed gflog would show in the deck if a later repeat were taken instead.
    repeat.gflog += 0.5;
    w.list.push_back(repeat);
  }
  for (std::size_t i = 0; i < w.list.size(); ++i) {
    LineListEntry e;
    e.wl = static_cast<double>(w.list[i].wl4) / 1e4;
    e.gflog = w.list[i].gflog;
    e.code = std::stod(std::string(codes[w.list[i].code]));
    e.e = 1000.0 + static_cast<double>(i);
    e.xj = static_cast<double>(i % 7);
    e.label = "lo" + std::to_string(i % 100);
    e.ep = 30000.5 + static_cast<double>(i);
    e.xjp = static_cast<double>(i % 5);
    e.labelp = "up" + std::to_string(i % 100);
    e.gammar = 8.0;
    e.gammas = -5.5;
    e.gammaw = -7.5;
    e.ref = "T" + std::to_string(i % 10);
    e.nblo = static_cast<int>(i % 3);
    e.iso1 = static_cast<int>(i % 60);
    e.x1 = -0.25;
    e.other1 = "o" + std::to_string(i);
    e.alpha = 0.25;
    w.list_records.push_back(line_list_record(e));
  }

  // The sections: every shape the session can be led through once.
  if (random() % 2 == 0) {
    const std::size_t n = 1 + random() % 3;
    std::vector<std::string> velocities;
    for (std::size_t i = 0; i < n; ++i) velocities.push_back(decimal(static_cast<long long>(random() % 300), 2));
    w.sections.push_back({"vtur", velocities, {}});
  }
  if (random() % 2 == 0) w.sections.push_back({"prof", {}, {}});
  for (std::size_t i = random() % 4; i > 0; --i) w.sections.push_back({"aver", {}, {}});
  if (random() % 2 == 0) w.sections.push_back({"curv", {std::to_string(random() % 9), "-1.5", "0.25"}, {}});
  // Rows need a section to go into, or the remainder by w.sections.size() below would divide by
  // zero. Only a case without rows may have no section.
  if (w.sections.empty() && c.rows > 0) w.sections.push_back({"aver", {}, {}});
  if (w.sections.empty()) return w;

  std::vector<Row> rows;
  for (std::size_t i = 0; i < c.rows; ++i) {
    // The index runs from 10 to records - 21, which is 379 for 400 records. That keeps the rows'
    // matches behind the unreadable record that set_up() can insert at index 5, and takes them
    // from the original records, not from the repeats.
    const ListLine& line = w.list[random() % (records - 30) + 10];
    const auto offset = static_cast<long long>(random() % 41) - 20;  // well inside the 0.005 nm tolerance
    rows.push_back({line.wl4 + offset, 10 + static_cast<long long>(random() % 2000), line.code, true});
  }
  for (std::size_t i = 0; i < c.missing && !rows.empty(); ++i) {
    Row& row = rows[random() % rows.size()];
    if (!row.in_list) continue;
    row.code = std::size(codes);  // a code no record has
    row.in_list = false;
  }
  for (const Row& row : rows) w.sections[random() % w.sections.size()].rows.push_back(row);
  return w;
}

// The layout has a generator of its own, so comments, line ends and capitals vary without
// disturbing the world, and each call for one case gives the same text.
std::string table_text(const World& w, const Case& c) {
  std::mt19937 random(c.seed + 1000);
  std::string t = "# generated night, seed " + std::to_string(c.seed) + "\n";
  t += "STAR " + w.star + "\n";
  if (c.angstrom) t += "units A mA\n";
  // With this layout the tolerance stands once for the whole table, and each row carries 1.23 in
  // the column marked by a dash.
  if (c.columns)
    t += std::string("columns code wl - ew   # the tolerance comes below\ntolerance ") +
         (c.angstrom ? "0.05" : "0.005") + "\n";
  unsigned form = 0;
  for (const Section& section : w.sections) {
    std::string keyword = section.keyword;
    if (random() % 3 == 0) keyword[0] = static_cast<char>(keyword[0] - 'a' + 'A');
    t += keyword;
    for (const std::string& v : section.values) t += ' ' + v;
    t += random() % 2 == 0 ? "\n" : "   # section\n";
    for (const Row& row : section.rows) {
      // The stored counts suit both units with only the point moved: 4005130 is 400.5130 nm or
      // 4005.130 A, and an ew10 of 125 is 12.5 pm or 125 mA. Angstrom tables are written without
      // exponents even when the case asks for them.
      const std::string wl = c.angstrom ? decimal(row.wl4, 3) : nm_text(row.wl4, c.exponents, form++);
      const std::string tol = c.angstrom ? "0.05" : (c.exponents ? "5E-3" : "0.005");
      const std::string ew = c.angstrom ? std::to_string(row.ew10) : decimal(row.ew10, 1);
      const std::string code = code_text(row.code);
      if (c.columns) {
        t += code + "\t" + wl + " 1.23 " + ew;
      } else {
        t += wl + "  " + tol + "  " + ew + "  " + code;
      }
      if (random() % 4 == 0) t += "  # Fe?";
      t += random() % 5 == 0 ? "\r\n" : "\n";
      if (random() % 6 == 0) t += "\n   # a comment line\n";
    }
  }
  if (c.model) t += "model model.dat\n";
  return t;
}

// The answers a user types for the table, without the rows left out.
std::string session_answers(const World& w, const Case& c, bool leave_out_missing) {
  // Wavelengths and widths are typed in nm and pm whatever units the table uses, so a wrong
  // conversion in the build would show as a different deck. The iterator moves through the
  // sections once, and a question that has no section at that point gets a 0.
  std::vector<std::string> a{w.star};
  auto section = w.sections.begin();
  // Each row is a 1 followed by its four values, and a 0 ends the rows. A section without rows
  // still needs that 0.
  auto rows = [&](const Section& s) {
    for (const Row& row : s.rows) {
      if (leave_out_missing && !row.in_list) continue;
      a.insert(a.end(), {"1", decimal(row.wl4, 4), "0.005", decimal(row.ew10, 1), code_text(row.code)});
    }
    a.push_back("0");
  };
  auto at = [&](const char* keyword) { return section != w.sections.end() && section->keyword == keyword; };
  if (at("vtur")) {
    a.insert(a.end(), {"1", std::to_string(section->values.size())});
    std::string velocities;
    for (const std::string& v : section->values) velocities += v + " ";
    a.insert(a.end(), {velocities, "0"});
    rows(*section++);
  } else {
    a.push_back("0");
  }
  if (at("prof")) {
    a.push_back("1");
    rows(*section++);
  } else {
    a.push_back("0");
  }
  // This is the one section question asked again after a yes, so several aver sections in a row
  // are taken here and the 0 that follows ends them.
  while (at("aver")) {
    a.push_back("1");
    rows(*section++);
  }
  a.push_back("0");
  if (at("curv")) {
    a.insert(a.end(), {"1", section->values[0] + "," + section->values[1] + "," + section->values[2]});
    rows(*section++);
  } else {
    a.push_back("0");
  }
  if (c.model) {
    a.insert(a.end(), {"1", "model.dat"});
  } else {
    a.insert(a.end(), {"0", "1"});
  }
  std::string script;
  for (const std::string& answer : a) script += answer + "\n";
  return script;
}

const std::string model_text = "TEFF   5750.  GRAVITY 4.00000 LTE\nBEGIN  ITERATION 1\nREAD DECK6 2 RHOX\n";
const std::string old_journal_text = lines({"PROF" + std::string(76, ' '), "LINE", "  438.3550"});

// Puts the world's files into a directory; the unreadable record, if any,
// goes before the rows' matches or after all of them.
void set_up(Session& s, const World& w, const Case& c) {
  std::vector<std::string> records = w.list_records;
  // Six characters are replaced by six, so the record keeps its length and only its content is
  // unreadable.
  const std::string bad = records[0].substr(0, 18) + "  ab.c" + records[0].substr(24);
  if (c.unreadable == Unreadable::before_matches) records.insert(records.begin() + 5, bad);
  // Placed last, it is reached only by a search that has found no match before it.
  if (c.unreadable == Unreadable::after_matches) records.push_back(bad);
  s.put("fort.10", lines(records));
  s.put("model.dat", model_text);
  s.put("night.txt", table_text(w, c));
  if (c.old_journal) s.put("inplines.dat", old_journal_text);
}

std::size_t rows_of(const World& w) {
  std::size_t n = 0;
  for (const Section& section : w.sections) n += section.rows.size();
  return n;
}
std::size_t missing_of(const World& w) {
  std::size_t n = 0;
  for (const Section& section : w.sections) {
    for (const Row& row : section.rows) n += row.in_list ? 0 : 1;
  }
  return n;
}

class TableBuild : public ::testing::TestWithParam<Case> {};

TEST_P(TableBuild, WritesTheSessionsDeckAndJournal) {
  const Case& c = GetParam();
  const World w = make_world(c);
  const std::size_t missing = missing_of(w);
  // A bad record at the front stops the search for every row, so one row is enough. At the back it
  // matters only to a missing row: seed 11 has none and builds, while seed 12 has some and must
  // fail even with --skip-missing.
  const bool unresolved_at_bad_record = c.unreadable == Unreadable::before_matches
                                            ? rows_of(w) > 0
                                            : c.unreadable == Unreadable::after_matches && missing > 0;

  Session built;
  set_up(built, w, c);
  const auto before = built.files();
  std::vector<std::string> arguments{"build"};
  if (c.skip_missing) arguments.push_back("--skip-missing");
  arguments.push_back("night.txt");
  const RunResult build = run_with(built, arguments);

  if (unresolved_at_bad_record || (missing > 0 && !c.skip_missing)) {
    // The whole table is checked first: nothing is written.
    EXPECT_EQ(build.exit_status, unresolved_at_bad_record ? 64 : 1) << build.err;
    EXPECT_EQ(built.files(), before);
    EXPECT_EQ(build.out, "");
    return;
  }
  ASSERT_EQ(build.exit_status, 0) << build.err;
  EXPECT_EQ(build.out, built.path("night.txt") + ": " + std::to_string(rows_of(w) - missing) +
                           (rows_of(w) - missing == 1 ? " row" : " rows") + " built, " + std::to_string(missing) +
                           " skipped; deck " + built.path("fort.1") +
                           (c.old_journal ? "; previous journal kept as " + built.path("inplines.dat~") : "") + "\n");

  Session typed;
  set_up(typed, w, c);
  // Skipped rows are left out of the typed answers, since a build that skips them must give the
  // deck of a user who never typed them.
  const RunResult session = typed.run(session_answers(w, c, true));
  ASSERT_EQ(session.exit_status, 0) << session.err;
  EXPECT_EQ(built.deck(), typed.deck());
  EXPECT_EQ(built.journal(), typed.journal());
  if (c.old_journal) {
    EXPECT_EQ(built.get("inplines.dat~"), old_journal_text);
  }

  // The script of `answers` leads a session to the same files.
  if (missing == 0) {
    Session scripted;
    set_up(scripted, w, c);
    const RunResult answers = run_with(scripted, {"answers", "night.txt"});
    ASSERT_EQ(answers.exit_status, 0) << answers.err;
    const RunResult replayed = scripted.run(answers.out);
    ASSERT_EQ(replayed.exit_status, 0) << replayed.err;
    EXPECT_EQ(scripted.deck(), typed.deck());
    EXPECT_EQ(scripted.journal(), typed.journal());
  }
}

// Every deck a build writes reads back with no error and one listed line per
// line block, and its table builds the same deck again from the same list.
TEST_P(TableBuild, TheDeckReadsBackAndItsTableBuildsItAgain) {
  const Case& c = GetParam();
  const World w = make_world(c);
  Session built;
  set_up(built, w, c);
  std::vector<std::string> arguments{"build"};
  if (c.skip_missing) arguments.push_back("--skip-missing");
  arguments.push_back("night.txt");
  if (run_with(built, arguments).exit_status != 0) return;  // nothing written: the test above holds it

  const RunResult listed = run_with(built, {"deck"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.err.find(": error: "), std::string::npos) << listed.err;
  std::size_t headers = 0;
  // The newline in front lets a LINE at the very start of the deck be counted, while LINE in the
  // middle of a record is not.
  const std::string deck = "\n" + built.deck();
  for (std::size_t at = deck.find("\nLINE"); at != std::string::npos; at = deck.find("\nLINE", at + 1)) ++headers;
  EXPECT_NE(listed.out.find(std::to_string(headers) + (headers == 1 ? " line of " : " lines of ")), std::string::npos)
      << listed.out;

  const RunResult table = run_with(built, {"deck", "--table"});
  ASSERT_EQ(table.exit_status, 0) << table.err;
  std::string text = table.out;
  const std::size_t model = text.find("# model FILE");
  // The placeholder names no real model file, so everything from it onwards is replaced by the
  // line for model.dat.
  if (model != std::string::npos) text = text.substr(0, model) + "model model.dat\n";
  Session again;
  set_up(again, w, c);
  // set_up() may have put an old journal here; remove does nothing when there is none.
  std::filesystem::remove(again.path("inplines.dat"));
  again.put("night.txt", text);
  // No --skip-missing here: the table comes from lines that were found, so each of them must be
  // found again.
  const RunResult rebuilt = run_with(again, {"build", "night.txt"});
  ASSERT_EQ(rebuilt.exit_status, 0) << rebuilt.err << text;
  EXPECT_EQ(again.deck(), built.deck()) << text;
}

std::vector<Case> cases() {
  std::vector<Case> all = {
      {.seed = 1, .rows = 0},
      {.seed = 2, .rows = 1},
      {.seed = 3, .rows = 12, .old_journal = true},
      {.seed = 4, .rows = 12, .angstrom = true},
      {.seed = 5, .rows = 12, .columns = true},
      {.seed = 6, .rows = 12, .angstrom = true, .columns = true, .old_journal = true},
      {.seed = 7, .rows = 12, .exponents = true},
      {.seed = 8, .rows = 12, .missing = 3, .skip_missing = true},
      {.seed = 9, .rows = 12, .missing = 3},
      {.seed = 10, .rows = 12, .unreadable = Unreadable::before_matches},
      {.seed = 11, .rows = 12, .unreadable = Unreadable::after_matches},
      {.seed = 12, .rows = 12, .missing = 2, .skip_missing = true, .unreadable = Unreadable::after_matches},
      {.seed = 13, .rows = 8, .model = false},
      {.seed = 14, .rows = 0, .old_journal = true, .model = false},
      {.seed = 15, .rows = 300, .exponents = true, .old_journal = true},
      {.seed = 16, .rows = 300, .angstrom = true, .columns = true, .missing = 20, .skip_missing = true},
  };
  // The remainders mix the options and give 0 to 23 rows. Seed 105 has 5 rows, angstrom and
  // exponents set, and no model; seed 120 has 20 rows with angstrom, columns and exponents.
  for (unsigned seed = 100; seed < 124; ++seed) {
    all.push_back({.seed = seed,
                   .rows = seed % 25,
                   .angstrom = seed % 3 == 0,
                   .columns = seed % 4 == 0,
                   .exponents = seed % 5 == 0,
                   .model = seed % 7 != 0});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(GeneratedTables, TableBuild, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           // Test names must be unique, so no two cases may share a seed.
                           return "seed" + std::to_string(param.param.seed);
                         });

}  // namespace
}  // namespace e2e
