// Every listing as data (--format csv, json), run as a user runs it: Python's
// csv and json modules read both back, the two agree cell for cell, they
// hold the rows the text listing shows, and the exit status is the text's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"
#include "support/text_lines.h"

namespace e2e {
namespace {

using test_support::split;
using test_support::words;

using Cells = std::vector<std::string>;
using Rows = std::vector<Cells>;

// Reads the CSV and the JSON Lines of one listing, fails unless every JSON
// object has the CSV's header as its keys, in order, and the same values
// (a number equal to the cell read as a number, null an empty cell, true and
// false as written), and prints the CSV's rows, header first, cells
// separated by 0x1F.
constexpr std::string_view read_back = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
with open(sys.argv[2], encoding='utf-8') as f:
    objects = [json.loads(line) for line in f]
header, body = rows[0], rows[1:]
assert len(objects) == len(body), ('rows', len(objects), len(body))
for obj, row in zip(objects, body):
    assert list(obj.keys()) == header, (list(obj.keys()), header)
    for value, cell in zip(obj.values(), row):
        if value is None:
            assert cell == '', ('null', cell)
        elif isinstance(value, bool):
            assert cell == ('true' if value else 'false'), (value, cell)
        elif isinstance(value, (int, float)):
            assert float(cell) == value, (cell, value)
        else:
            assert value == cell, (value, cell)
for row in rows:
    sys.stdout.buffer.write('\x1f'.join(row).encode('utf-8') + b'\n')
)";

std::string python3() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / "python3";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// The cells of a row, an empty last one too.
Cells cells_of(std::string_view row) {
  Cells cells = split(row, '\x1f');
  if (row.empty() || row.ends_with('\x1f')) cells.emplace_back();
  return cells;
}

// One listing in the three formats.
struct Listings {
  RunResult text;
  RunResult csv;
  RunResult json;
  Rows rows;  // the CSV's header and rows, as Python read them
};

// Runs `arguments` with --format text, csv and json, checks the statuses
// agree and that Python reads both data back as the same rows.
Listings run_listings(const Session& s, const std::vector<std::string>& arguments) {
  Listings l;
  const auto with_format = [&](std::string_view format) {
    std::vector<std::string> all = arguments;
    all.insert(all.begin() + 1, {"--format", std::string(format)});
    return run_tool(s, all);
  };
  l.text = with_format("text");
  l.csv = with_format("csv");
  l.json = with_format("json");
  EXPECT_EQ(l.text.out, run_tool(s, arguments).out) << "text is the default";
  EXPECT_EQ(l.csv.exit_status, l.text.exit_status);
  EXPECT_EQ(l.json.exit_status, l.text.exit_status);
  // Every CSV line ends with CR LF, every JSON line with LF alone.
  for (const std::string& line : split(l.csv.out, '\n')) EXPECT_TRUE(line.ends_with('\r')) << line;
  EXPECT_EQ(l.json.out.find('\r'), std::string::npos);
  EXPECT_TRUE(l.json.out.empty() || l.json.out.ends_with("}\n"));

  s.put("listing.csv", l.csv.out);
  s.put("listing.json", l.json.out);
  RunOptions python;
  python.program = python3();
  python.arguments = {"-c", std::string(read_back), s.path("listing.csv"), s.path("listing.json")};
  python.input = ConsoleInput::dev_null;
  const RunResult read = s.run(python);
  EXPECT_EQ(read.exit_status, 0) << read.err;
  for (const std::string& line : split(read.out, '\n')) l.rows.push_back(cells_of(line));
  return l;
}

class ListingFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (python3().empty()) GTEST_SKIP() << "python3 is not on the PATH";
  }
  Session s;
};

LineListEntry entry(LineListEntry e, double wl, const std::string& label) {
  e.wl = wl;
  e.label = label;
  return e;
}

// Records 1 and 3 match 500.0 +- 0.01 of 26.00; record 2 has another code.
// Their labels hold a comma, quotes, UTF-8 (e-acute) and a byte that is not UTF-8.
std::vector<std::string> find_list() {
  return {line_list_record(entry(fe1_438(), 499.9950, "a5F,\"\xC3\xA9\"")),
          line_list_record(entry(fe2_492(), 500.0000, "z6F")), line_list_record(entry(fe1_438(), 500.0010, "x\xE9")),
          line_list_record(ti1_498())};
}

TEST_F(ListingFormats, FindHoldsTheTextsRows) {
  s.put("lines.dat", lines(find_list()));
  const Listings l = run_listings(s, {"find", "500.0", "0.01", "26.00", "lines.dat"});
  ASSERT_EQ(l.text.exit_status, 0) << l.text.err;
  // The text: the heading, the two matches, the summary and record A.
  const std::vector<std::string> text = split(l.text.out, '\n');
  ASSERT_EQ(text.size(), 5U) << l.text.out;
  Cells header = words(text[0]);
  header.insert(header.begin(), "taken");
  ASSERT_EQ(l.rows.size(), 3U);
  EXPECT_EQ(l.rows[0], header);
  for (std::size_t i = 1; i < 3; ++i) {
    Cells cells = words(std::string_view(text[i]).substr(1));
    cells.insert(cells.begin(), text[i][0] == '*' ? "true" : "false");
    if (i == 2) cells[8] = "x\\xE9";  // a byte that is not UTF-8, as the text listings write it
    EXPECT_EQ(l.rows[i], cells) << text[i];
  }
  EXPECT_EQ(l.rows[1][0], "true");
  EXPECT_EQ(l.rows[1][8], "a5F,\"\xC3\xA9\"");
  // What is said of the rows goes to standard error, word for word.
  EXPECT_EQ(l.csv.err, l.text.err + text[3] + '\n' + text[4] + '\n');
  EXPECT_EQ(l.json.err, l.csv.err);
}

// A listing longer than find keeps while it reads goes out as it is read: as data too.
TEST_F(ListingFormats, ALongFindListingIsEveryRowOfTheText) {
  std::vector<std::string> records;
  for (int i = 0; i < 600; ++i) records.push_back(line_list_record(entry(fe1_438(), 500.0 + i * 0.0001, "a5F")));
  s.put("lines.dat", lines(records));
  const Listings l = run_listings(s, {"find", "500.03", "0.04", "26.00", "lines.dat"});
  ASSERT_EQ(l.text.exit_status, 0) << l.text.err;
  const std::vector<std::string> text = split(l.text.out, '\n');
  ASSERT_EQ(text.size(), 600U + 3) << "the heading, every record, the summary and record A";
  ASSERT_EQ(l.rows.size(), 601U);
  for (std::size_t i = 1; i < l.rows.size(); ++i) {
    EXPECT_EQ(l.rows[i][0], i == 1 ? "true" : "false");
    EXPECT_EQ(l.rows[i][1], std::to_string(i));
    EXPECT_EQ(l.rows[i][2], words(std::string_view(text[i]).substr(1))[1]);
  }
}

TEST_F(ListingFormats, FindNothingIsAHeaderAloneInCsvAndNothingInJson) {
  s.put("lines.dat", lines(find_list()));
  const Listings l = run_listings(s, {"find", "500.0", "0.01", "99", "lines.dat"});
  EXPECT_EQ(l.text.exit_status, 1);
  ASSERT_EQ(l.rows.size(), 1U);
  EXPECT_EQ(l.rows[0].front(), "taken");
  EXPECT_EQ(l.json.out, "");
  EXPECT_EQ(l.csv.err, l.text.err + l.text.out);
}

TEST_F(ListingFormats, FindNotFoundListsTheNearestAsTheTextDoes) {
  s.put("lines.dat", lines(find_list()));
  const Listings l = run_listings(s, {"find", "500.0", "0.0001", "26.00", "lines.dat"});
  EXPECT_EQ(l.text.exit_status, 1);
  const std::vector<std::string> text = split(l.text.out, '\n');
  ASSERT_EQ(text.size(), 4U) << l.text.out;
  ASSERT_EQ(l.rows.size(), 3U);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(l.rows[i][0], "false");
    EXPECT_EQ(l.rows[i][1], words(text[i + 1])[0]);
  }
  EXPECT_EQ(l.csv.err, l.text.err + text[0] + '\n');
}

TEST_F(ListingFormats, AFailedRunHasTheTextsStatusAndNoRows) {
  std::vector<std::string> records = find_list();
  records.front().replace(24, 12, "  11976.2.9 ");
  s.put("lines.dat", lines(records));
  const Listings stopped = run_listings(s, {"find", "500.0", "0.01", "26.00", "lines.dat"});
  EXPECT_EQ(stopped.text.exit_status, 64);
  EXPECT_EQ(stopped.rows.size(), 1U) << "the header alone";
  EXPECT_EQ(stopped.json.out, "");
  EXPECT_EQ(stopped.csv.err, stopped.text.err + stopped.text.out);

  // A list that cannot be opened: the session's report, and no listing begun.
  for (const std::string_view format : {"csv", "json"}) {
    const RunResult missing = run_tool(s, {"check", "--format", std::string(format), "absent.dat"});
    const RunResult as_text = run_tool(s, {"check", "absent.dat"});
    EXPECT_EQ(missing.exit_status, as_text.exit_status);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, as_text.err);
  }
  // An unknown format is a usage error, on one line, before anything is read.
  const RunResult unknown = run_tool(s, {"find", "--format", "xml", "--table", "night.txt"});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(split(unknown.err, '\n').size(), 1U) << unknown.err;
}

TEST_F(ListingFormats, CheckHoldsTheRecordsItNames) {
  std::vector<std::string> records = find_list();
  const std::vector<std::string> fields = {"  11976.2.9 ", "  1197\"6,2x ", "  11976.2\xE9  "};
  for (std::size_t i = 0; i < fields.size(); ++i) records[i].replace(24, 12, fields[i]);
  records.push_back(records.back());  // the same WL and CODE as the record before
  s.put("lines.dat", lines(records));
  const Listings l = run_listings(s, {"check", "lines.dat"});
  EXPECT_EQ(l.text.exit_status, 1);
  // The text's diagnostics, one a line, are the rows, in order.
  const std::vector<std::string> diagnostics = split(l.text.err, '\n');
  ASSERT_EQ(l.rows.size(), diagnostics.size() + 1) << l.text.err;
  EXPECT_EQ(l.rows[0], (Cells{"record", "columns", "field", "kind", "reason", "text"}));
  const std::string path = s.path("lines.dat");
  for (std::size_t i = 1; i < l.rows.size(); ++i) {
    const Cells& row = l.rows[i];
    ASSERT_EQ(row.size(), 6U);
    const std::string& line = diagnostics[i - 1];
    if (row[3] == "error") {
      EXPECT_TRUE(line.starts_with(path + ':' + row[0] + ':' + row[1] + ": error: " + row[2] + " '")) << line;
      EXPECT_TRUE(line.ends_with("': " + row[4])) << line;
    } else {
      EXPECT_EQ(row[3], "warning");
      EXPECT_EQ(line, path + ':' + row[0] + ": warning: " + row[4]);
      EXPECT_EQ(row[1] + row[2] + row[5], "");
    }
  }
  // The field's characters as the record holds them, valid UTF-8.
  ASSERT_GE(l.rows.size(), 4U);
  EXPECT_EQ(l.rows[1][5], fields[0]);
  EXPECT_EQ(l.rows[2][5], fields[1].substr(0, fields[1].find(','))) << "a comma ends a field";
  EXPECT_EQ(l.rows[3][5], "  11976.2\\xE9  ");
  EXPECT_EQ(l.rows.back()[3], "warning");
  EXPECT_EQ(l.csv.err, l.text.out);
}

TEST_F(ListingFormats, CheckOfAGoodListIsAHeaderAlone) {
  s.put("lines.dat", lines({line_list_record(fe1_438()), line_list_record(fe2_492())}));
  const Listings l = run_listings(s, {"check", "lines.dat"});
  EXPECT_EQ(l.text.exit_status, 0);
  EXPECT_EQ(l.rows.size(), 1U);
  EXPECT_EQ(l.json.out, "");
  EXPECT_EQ(l.csv.err, l.text.out);
}

TEST_F(ListingFormats, FindTableHoldsTheTextsRows) {
  s.put("lines.dat", lines(find_list()));
  for (const bool angstrom : {false, true}) {
    s.put("night.txt", angstrom ? "units A mA\n5000.0 0.1 452 26.00\n4383.545 +.1 212 26\n6000 0.1 1e1 22.0\n"
                                : "# a night\n500.0 0.01 45.2 26.00\n438.3545 +.01 21.2 26\n600 0.01 1. 22.0\n");
    const Listings l = run_listings(s, {"find", "--table", "night.txt", "lines.dat"});
    EXPECT_EQ(l.text.exit_status, 1) << l.text.err;
    const std::vector<std::string> text = split(l.text.out, '\n');
    ASSERT_EQ(text.size(), 5U) << l.text.out;
    ASSERT_EQ(l.rows.size(), 4U);
    // The heading's names, "wl (A)" among them.
    Cells header;
    for (std::size_t at = 0; at + 12 <= text[0].size() && header.size() < 5; at += at == 0 ? 6 : 12) {
      const std::size_t width = at == 0 ? 6 : 12;
      const Cells name = words(text[0].substr(at, width));
      std::string joined;
      for (const std::string& w : name) joined += (joined.empty() ? "" : " ") + w;
      header.push_back(joined);
    }
    header.push_back("outcome");
    EXPECT_EQ(l.rows[0], header);
    EXPECT_EQ(l.rows[0][1], angstrom ? "wl (A)" : "wavelength");
    // The row number and four columns of 12, two blanks, the outcome.
    constexpr std::size_t outcome = 6 + 4 * 12 + 2;
    for (std::size_t i = 1; i < 4; ++i) {
      Cells cells = words(text[i].substr(0, outcome));
      cells.push_back(text[i].substr(outcome));
      EXPECT_EQ(l.rows[i], cells) << text[i];
    }
    EXPECT_EQ(l.csv.err, l.text.err + text[4] + '\n');
  }
}

TEST_F(ListingFormats, JournalHoldsTheTablesRows) {
  const auto fe1 = [](float wl, float tol, float ew) {
    return journal_entry(journalled(wl, tol, ew, matched(fe1_438(), fe1_nelion)));
  };
  std::vector<std::string> journal = fe1(438.355f, 0.01f, 45.2f);
  journal.push_back(card80("PROF"));
  append(journal, fe1(438.3545f, 0.005f, 21.0f));
  journal.push_back(card80("AVER"));
  append(journal, fe1(438.35f, 0.02f, 3.5f));
  s.journal(journal);
  const Listings l = run_listings(s, {"journal"});
  EXPECT_EQ(l.text.exit_status, 0) << l.text.err;
  EXPECT_EQ(l.rows.at(0), (Cells{"record", "section", "card", "wl", "tol", "ew", "code"}));
  // The table's rows are its lines that are neither comments nor section lines.
  Rows expected;
  std::string section = "vtur";
  for (const std::string& line : split(l.text.out, '\n')) {
    const Cells cells = words(line.substr(0, line.find('#')));
    if (cells.empty()) continue;
    if (cells.size() == 1) {
      section = cells[0];
      continue;
    }
    expected.push_back(cells);
  }
  ASSERT_EQ(l.rows.size(), expected.size() + 1) << l.text.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Cells& row = l.rows[i + 1];
    EXPECT_EQ(Cells(row.begin() + 3, row.end()), expected[i]);
    EXPECT_EQ(row[0], std::to_string(1 + 17 * i)) << "the entry's first record";
  }
  // Each row's section, and the record of its card (17 and 34 in the journal).
  EXPECT_EQ(l.rows[1][1] + ' ' + l.rows[1][2], "vtur ");
  EXPECT_EQ(l.rows[2][1] + ' ' + l.rows[2][2], "prof 17");
  EXPECT_EQ(l.rows[3][1] + ' ' + l.rows[3][2], "aver 34");
  EXPECT_TRUE(l.csv.err.ends_with(": 3 lines from 50 records\n")) << l.csv.err;
}

// A deck built from the list: a line of each section, one of width zero
// (no reduced width, "-" in the text), one of negative distance.
TEST_F(ListingFormats, DeckHoldsTheTextsLinesAndSaysTheRestOnStandardError) {
  s.put("lines.dat", lines(find_list()));
  s.put("night.txt",
        "star a night\nvtur 1.0\n499.995 0.01 45.2 26.00\n500.0 0.01 0 26.01\n"
        "prof\n500.0012 0.005 21.2 26\n498.17 0.01 12.4 22.00\n");
  const RunResult built = run_tool(s, {"build", "night.txt", "lines.dat"});
  ASSERT_EQ(built.exit_status, 0) << built.err;
  const Listings l = run_listings(s, {"deck"});
  ASSERT_EQ(l.text.exit_status, 0) << l.text.err;
  EXPECT_NE(l.text.err, "") << "the warning of a deck with no model";
  // The text: the lines' table, an empty line, the species' table, an empty line, the closing line.
  const std::size_t species = l.text.out.find("\n\n");
  ASSERT_NE(species, std::string::npos) << l.text.out;
  const std::vector<std::string> text = split(l.text.out.substr(0, species), '\n');
  ASSERT_EQ(text.size(), 5U) << l.text.out;
  ASSERT_EQ(l.rows.size(), text.size()) << "one header and a row a line, nothing of the species";
  constexpr std::size_t reduced = 9;
  for (std::size_t i = 0; i < text.size(); ++i) {
    Cells cells = words(text[i]);
    if (i != 0 && cells.at(reduced) == "-") cells[reduced].clear();
    EXPECT_EQ(l.rows[i], cells) << text[i];
  }
  EXPECT_EQ(l.rows[0][0], "record");
  EXPECT_EQ(l.rows[0][reduced], "log_ew_over_wl");
  EXPECT_EQ(l.rows[2][reduced], "") << "width zero has no value";
  EXPECT_EQ(l.rows[3][1], "PROF");
  EXPECT_TRUE(l.rows[3][5].starts_with('-')) << l.rows[3][5];
  // The species' table and the closing line, as the text writes them, after the diagnostics.
  EXPECT_EQ(l.csv.err, l.text.err + l.text.out.substr(species + 2));
  EXPECT_EQ(l.json.err, l.csv.err);
  // VTUR and its velocities, four blocks of three, PROF, END and STOP.
  EXPECT_TRUE(l.csv.err.ends_with(": 17 records, 4 lines of 3 species, 2 section cards; END and STOP, no model\n"))
      << l.csv.err;
}

}  // namespace
}  // namespace e2e
