// `ewdeck deck` on the decks the program itself writes: a session's, a
// replay's and the builds of tables, read back with no diagnostic and the
// same lines; taken out as a table and built again into the same deck byte
// for byte; plotted, and the plot read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/examples.h"
#include "e2e/support/sanitizers.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"
#include "support/text_lines.h"

namespace e2e {
namespace {

using test_support::split_lines;
using test_support::words;

std::size_t headers_in(const std::string& deck) {
  std::size_t n = 0;
  for (const std::string& record : split_lines(deck)) n += record.starts_with("LINE") ? 1u : 0u;
  return n;
}

// The rows (four numbers) of a table, in order, as floats; comments dropped.
std::vector<std::vector<float>> table_rows(const std::string& table) {
  std::vector<std::vector<float>> rows;
  for (std::string line : split_lines(table)) {
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> w = words(line);
    if (w.size() != 4) continue;
    char* end = nullptr;
    const float first = std::strtof(w[0].c_str(), &end);
    if (*end != '\0') continue;
    rows.push_back({first, std::stof(w[1]), std::stof(w[2]), std::stof(w[3])});
  }
  return rows;
}

// The deck read back: no diagnostic, status 0, one listed line per header.
void expect_clean(const Session& s, const std::string& deck_name) {
  const RunResult listed = run_tool(s, {"deck", deck_name});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  const RunResult csv = run_tool(s, {"deck", "--format", "csv", deck_name});
  ASSERT_EQ(csv.exit_status, 0) << csv.err;
  // The text's closing line is said on standard error, word for word, after
  // the species' table as the text has it.
  EXPECT_TRUE(csv.err.ends_with(listed.out.substr(listed.out.rfind('\n', listed.out.size() - 2) + 1))) << csv.err;
  const std::size_t species = listed.out.find("\n\n");
  ASSERT_NE(species, std::string::npos);
  EXPECT_EQ(csv.err, listed.out.substr(species + 2));
  const RunResult json = run_tool(s, {"deck", "--format", "json", deck_name});
  EXPECT_EQ(json.err, csv.err);
  // One table: a header and a row a line in CSV, an object a line in JSON.
  const std::size_t lines = headers_in(s.get(deck_name));
  std::size_t objects = 0;
  for (const std::string& line : split_lines(json.out))
    objects += line.starts_with("{\"record\":") && line.ends_with("}") ? 1u : 0u;
  EXPECT_EQ(objects, lines);
  EXPECT_EQ(split_lines(json.out).size(), lines);
  const std::vector<std::string> rows = split_lines(csv.out);
  ASSERT_EQ(rows.size(), lines + 1);
  EXPECT_TRUE(rows.front().starts_with("record,section,")) << rows.front();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "\r"), 0) << "no empty line";
}

// deck --table, the model named, built again in a fresh directory: the same deck.
void expect_round_trip(const Session& s, const std::string& deck_name, const std::string& list) {
  const RunResult table = run_tool(s, {"deck", "--table", deck_name});
  ASSERT_EQ(table.exit_status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  std::string text = table.out;
  const std::string model_comment = "# model FILE";
  const std::size_t at = text.find(model_comment);
  if (at != std::string::npos) text = text.substr(0, at) + "model model.dat\n";
  Session again;
  again.put("night.txt", text);
  again.put("lines.dat", s.get(list));
  again.put("model.dat", example("model.dat"));
  const RunResult built = run_tool(again, {"build", "night.txt", "lines.dat"});
  ASSERT_EQ(built.exit_status, 0) << built.err << text;
  EXPECT_EQ(again.deck(), s.get(deck_name)) << text;
}

void sample_directory(const Session& s) {
  for (const char* name : {"lines.dat", "model.dat", "night.txt", "night-angstrom.txt", "session.txt"}) {
    s.put(name, example(name));
  }
}

TEST(DeckReadBack, TheSessionsDeckAndItsTableBuildTheSameDeck) {
  Session s;
  sample_directory(s);
  s.env["FORT10"] = s.path("lines.dat");
  ASSERT_EQ(s.run(example("session.txt")).exit_status, 0);
  ASSERT_EQ(s.deck(), example("expected-deck.txt"));
  expect_clean(s, "fort.1");
  expect_round_trip(s, "fort.1", "lines.dat");
  // The rows are the lines typed, as the deck keeps them.
  const RunResult table = run_tool(s, {"deck", "--table"});
  const std::vector<std::vector<float>> rows = table_rows(table.out);
  ASSERT_EQ(rows.size(), 3u);
  const float typed[3][3] = {{438.355f, 45.2f, 26.0f}, {498.17f, 21.0f, 22.0f}, {492.39f, 61.3f, 26.01f}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i][0], typed[i][0]);
    EXPECT_EQ(rows[i][2], typed[i][1]);
    EXPECT_EQ(rows[i][3], typed[i][2]);
  }
}

TEST(DeckReadBack, AReplayedDeckReadsWithoutDiagnostic) {
  Session s;
  sample_directory(s);
  s.env["FORT10"] = s.path("lines.dat");
  ASSERT_EQ(s.run(example("session.txt")).exit_status, 0);
  std::filesystem::rename(s.path("fort.1"), s.path("typed.deck"));
  // The journal replayed in the VTUR section, then straight to the end of data.
  const RunResult replay = s.run("HD 140283 (sample)\n1\n2\n1.0 2.0\n1\n0\n0\n0\n0\n1\nmodel.dat\n");
  ASSERT_EQ(replay.exit_status, 0) << replay.err;
  ASSERT_NE(s.deck().find("\nAVER\n"), std::string::npos);  // the replay's 4-column card
  expect_clean(s, "fort.1");
  const RunResult table = run_tool(s, {"deck", "--table"});
  EXPECT_NE(table.out.find(": AVER as a replay copies it"), std::string::npos);
}

TEST(DeckReadBack, TheBuildsOfTheBundledTablesReadBackAndBuildAgain) {
  for (const std::string night : {"night.txt", "night-angstrom.txt"}) {
    SCOPED_TRACE(night);
    Session s;
    sample_directory(s);
    const RunResult built = run_tool(s, {"build", night, "lines.dat"});
    ASSERT_EQ(built.exit_status, 0) << built.err;
    expect_clean(s, "fort.1");
    expect_round_trip(s, "fort.1", "lines.dat");
    // The same lines as the table built: the rows in nm and pm.
    const RunResult table = run_tool(s, {"deck", "--table"});
    const std::vector<std::vector<float>> back = table_rows(table.out);
    const std::vector<std::vector<float>> given = table_rows(example("night.txt"));
    ASSERT_EQ(back.size(), given.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i][0], given[i][0]) << i;
      EXPECT_EQ(back[i][2], given[i][2]) << i;
      EXPECT_EQ(back[i][3], given[i][3]) << i;
      EXPECT_LE(back[i][1], given[i][1]) << i;  // never wider than the tolerance that found the record
    }
  }
}

// A list of `n` records of five species in wavelength order, and a table of
// a measured line for each, a little off its record, widths alike.
void thousand_line_night(const Session& s, std::size_t n) {
  std::mt19937 random(1000);
  const double codes[] = {26.00, 26.01, 22.00, 12.00, 20.00};
  std::vector<LineListEntry> list;
  std::string table = "star generated night\nvtur 1.5\n";
  for (std::size_t i = 0; i < n; ++i) {
    LineListEntry e = fe1_438();
    e.wl = 400.0 + 0.05 * static_cast<double>(i);
    e.code = codes[random() % 5];
    e.e = 1000.0 + static_cast<double>(random() % 40000);
    e.ep = e.e + 20000.0;
    list.push_back(e);
    char row[96];
    std::snprintf(row, sizeof row, "%.4f 0.01 %.1f %.2f\n", e.wl + (static_cast<int>(random() % 21) - 10) * 1e-4,
                  30.0 + static_cast<double>(random() % 200) / 10.0, e.code);
    table += row;
    if (i == n / 2) table += "aver\n";
  }
  s.line_list(list);
  s.put("night.txt", table + "model model.dat\n");
  s.put("model.dat", example("model.dat"));
}

TEST(DeckReadBack, AThousandLinesReadBackQuicklyAndBuildAgain) {
  Session s;
  thousand_line_night(s, 1000);
  const RunResult built = run_tool(s, {"build", "night.txt", "fort.10"});
  ASSERT_EQ(built.exit_status, 0) << built.err;
  ASSERT_EQ(headers_in(s.deck()), 1000u);
  const auto start = std::chrono::steady_clock::now();
  const RunResult listed = run_tool(s, {"deck"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.err, "");
  RecordProperty("deck_1000_lines_seconds", std::to_string(seconds));
  // Well under a second on an idle machine; the bound leaves room for a loaded one.
  if (!sanitized) {
    EXPECT_LT(seconds, 1.0);
  }
  expect_clean(s, "fort.1");
  expect_round_trip(s, "fort.1", "fort.10");
}

struct Panel {
  std::string species;
  double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
  std::map<std::string, std::pair<double, double>> points;  // record: (ep, rw)
};

std::vector<Panel> read_plot(const std::string& svg) {
  const std::regex panel(
      R"re(<g class="panel" data-species="([^"]*)" data-code="[^"]*" data-x-range="(\S+) (\S+)" data-y-range="(\S+) (\S+)")re");
  const std::regex point(
      R"re(<circle class="point" data-record="(\d+)" data-ep="(\S+)" data-rw="(\S+)" cx="(\S+)" cy="(\S+)")re");
  std::vector<Panel> panels;
  for (const std::string& line : split_lines(svg)) {
    std::smatch m;
    if (std::regex_search(line, m, panel)) {
      panels.push_back({m[1], std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), {}});
    } else if (std::regex_search(line, m, point)) {
      EXPECT_FALSE(panels.empty());
      panels.back().points[m[1]] = {std::stod(m[2]), std::stod(m[3])};
      // Inside the panel's frame.
      EXPECT_GE(std::stod(m[4]), 60.0);
      EXPECT_LE(std::stod(m[4]), 340.0);
      EXPECT_GE(std::stod(m[5]), 30.0);
      EXPECT_LE(std::stod(m[5]), 220.0);
    }
  }
  return panels;
}

TEST(DeckReadBack, ThePlotHoldsOnePointPerLineInItsSpeciesPanel) {
  Session s;
  thousand_line_night(s, 200);
  ASSERT_EQ(run_tool(s, {"build", "night.txt", "fort.10"}).exit_status, 0);
  const RunResult plotted = run_tool(s, {"deck", "--plot", "lines.svg"});
  ASSERT_EQ(plotted.exit_status, 0) << plotted.err;
  EXPECT_EQ(plotted.out, s.path("fort.1") + ": 200 points in 5 panels; plot " + s.path("lines.svg") + "\n");
  const std::vector<Panel> panels = read_plot(s.get("lines.svg"));
  ASSERT_EQ(panels.size(), 5u);
  EXPECT_EQ(panels[0].species, "Fe I");
  EXPECT_EQ(panels[1].species, "Fe II");
  // Every line of the listing is a point of its species' panel, at its values.
  const RunResult csv = run_tool(s, {"deck", "--format", "csv"});
  std::map<std::string, std::size_t> per_species;
  std::size_t lines = 0;
  for (const std::string& row : split_lines(csv.out)) {
    std::vector<std::string> cells;
    std::stringstream in(row.substr(0, row.find('\r')));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    if (cells.size() == 10 && cells[0] != "record") {
      ++lines;
      bool found = false;
      for (const Panel& p : panels) {
        const auto it = p.points.find(cells[0]);
        if (it == p.points.end()) continue;
        found = true;
        EXPECT_NEAR(it->second.first, std::stod(cells[8]), 5e-4);
        EXPECT_NEAR(it->second.second, std::stod(cells[9]), 5e-4);
        EXPECT_GE(it->second.first, p.x_low);
        EXPECT_LE(it->second.first, p.x_high);
        EXPECT_GE(it->second.second, p.y_low);
        EXPECT_LE(it->second.second, p.y_high);
      }
      EXPECT_TRUE(found) << row;
    }
  }
  // Each species' count, from its table on standard error: the name, then
  // the code, the count and eight ranges.
  bool in_species = false;
  for (const std::string& row : split_lines(csv.err)) {
    const std::vector<std::string> cells = words(row);
    if (cells.empty()) break;
    if (cells[0] == "species") {
      in_species = true;
      continue;
    }
    if (!in_species || cells.size() < 11) continue;
    std::string name = cells[0];
    for (std::size_t i = 1; i + 10 < cells.size(); ++i) name += ' ' + cells[i];
    per_species[name] = std::stoul(cells[cells.size() - 9]);
  }
  EXPECT_EQ(per_species.size(), panels.size()) << csv.err;
  EXPECT_EQ(lines, 200u);
  for (const Panel& p : panels) EXPECT_EQ(p.points.size(), per_species[p.species]) << p.species;
  // Nothing but the plot is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(s.dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST(DeckReadBack, APlotThatCannotBeWrittenIsReportedAndLeavesNothing) {
  Session s;
  sample_directory(s);
  ASSERT_EQ(run_tool(s, {"build", "night.txt", "lines.dat"}).exit_status, 0);
  const auto before = s.files();
  const RunResult plotted = run_tool(s, {"deck", "--plot", "no-such-directory/lines.svg"});
  EXPECT_NE(plotted.exit_status, 0);
  EXPECT_NE(plotted.err.find("no-such-directory/lines.svg"), std::string::npos) << plotted.err;
  EXPECT_EQ(s.files(), before);
}

TEST(DeckReadBack, AMutatedDeckIsNamedWithItsRecordAndColumns) {
  Session s;
  sample_directory(s);
  ASSERT_EQ(run_tool(s, {"build", "night.txt", "lines.dat"}).exit_status, 0);
  std::vector<std::string> records = split_lines(s.deck());
  records.at(3).replace(0, 10, " 438.3545 ");
  std::string deck;
  for (const std::string& r : records) deck += r + '\n';
  s.put("shifted.deck", deck);
  const RunResult listed = run_tool(s, {"deck", "shifted.deck"});
  EXPECT_EQ(listed.exit_status, 1);
  EXPECT_EQ(listed.err, s.path("shifted.deck") +
                            ":4:1-10: error: WL ' 438.3545 ' is not as a session writes it, '  438.3545': the field "
                            "is shifted\n");
  // The line is left out of the listing, the others stay.
  EXPECT_NE(listed.out.find(": 63 records, 6 lines of 4 species"), std::string::npos) << listed.out;
}

// A deck a session is still writing is read without a lock, as far as it
// goes: its lines so far are listed, and its missing end is the one error.
TEST(DeckReadBack, ADeckBeingWrittenIsReadAsFarAsItGoes) {
  Session s;
  sample_directory(s);
  s.env["FORT10"] = s.path("lines.dat");
  const auto run = s.start();
  run->type("HD 140283 (sample)\n1\n2\n1.0 2.0\n0\n1\n438.355\n0.01\n45.2\n26.0\n");
  ASSERT_TRUE(run->wait_for_output("   LINE ? (yes=1/no=0)   "));
  const RunResult during = run_tool(s, {"deck"});
  EXPECT_EQ(during.exit_status, 1);
  EXPECT_EQ(during.err, s.path("fort.1") +
                            ":5: error: the deck ends after 5 records with no END: a session still writing it, or a "
                            "deck cut short\n");
  EXPECT_NE(during.out.find(": 5 records, 1 line of 1 species, 1 section card; no end\n"), std::string::npos)
      << during.out;
  run->type("0\n0\n0\n0\n1\nmodel.dat\n");
  const RunResult session = run->finish();
  ASSERT_EQ(session.exit_status, 0) << session.err;
  expect_clean(s, "fort.1");
}

// A deck that is not there is reported as a session reports a missing
// file, and nothing is created.
TEST(DeckReadBack, AMissingDeckIsTheSessionsReport) {
  Session s;
  const RunResult listed = run_tool(s, {"deck", "old.deck"});
  EXPECT_EQ(listed.exit_status, 29);
  EXPECT_NE(listed.err.find(s.path("old.deck")), std::string::npos) << listed.err;
  EXPECT_EQ(listed.out, "");
  EXPECT_TRUE(s.files().empty());
  // FORT1 names the deck read by default, as it names the session's.
  s.env["FORT1"] = "night.deck";
  s.put("night.deck", card80("VTUR") + "\n    0\n" + card80("END") + "\n" + card80("STOP") + "\n");
  const RunResult named = run_tool(s, {"deck"});
  EXPECT_EQ(named.exit_status, 0) << named.err;
  EXPECT_EQ(named.err, s.path("night.deck") +
                           ":3: warning: a deck with no model: it ends with END and STOP, and the "
                           "analysis program has no atmosphere to work on\n");
}

// What only the handler can refuse is a usage error too: one line, status 2,
// no file read or written.
TEST(DeckReadBack, ViewsThatDoNotGoTogetherAreUsageErrors) {
  const std::string usage =
      "; usage: ewdeck deck [DECK] | ewdeck deck --table [DECK] | ewdeck deck --plot FILE [DECK]\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"deck", "--table", "--plot", "p.svg"}, "ewdeck: deck: --table and --plot cannot be given together"},
      {{"deck", "--plot", ""}, "ewdeck: deck: --plot needs a file name"},
      {{"deck", "--format", "csv", "--table"}, "ewdeck: deck: --format is for the listing, not --table or --plot"},
      {{"deck", "--plot", "p.svg", "--format", "json"},
       "ewdeck: deck: --format is for the listing, not --table or --plot"},
  };
  for (const auto& [arguments, message] : cases) {
    Session s;
    sample_directory(s);
    ASSERT_EQ(run_tool(s, {"build", "night.txt", "lines.dat"}).exit_status, 0);
    const auto before = s.files();
    const RunResult result = run_tool(s, arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + usage);
    EXPECT_EQ(s.files(), before);
  }
}

}  // namespace
}  // namespace e2e
