// A night typed in a session, taken out of its journal with `ewdeck journal`,
// completed where the table says (star name, velocities, CURV grid, model) as
// a user does in an editor, and built again with `ewdeck build` in a fresh
// directory: the deck holds the same line blocks and the journal the same
// entries as the session's, for every line the session found. The session's
// answers are written here from the question cycle, not by `ewdeck answers`.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"

namespace e2e {
namespace {

const std::string kExamples = std::string(EWDECK_SOURCE_DIR) + "/examples";

// A measured line as typed: wavelength, tolerance, equivalent width, code.
struct Typed {
  std::string wl, tol, ew, code;
};

struct Section {
  std::string keyword;  // vtur, prof, aver, curv
  std::string values;   // the velocities of vtur, the grid of curv
  std::vector<Typed> lines;
};

struct Night {
  std::string name;
  std::string star;
  std::vector<Section> sections;  // in the session's order
  // The last line typed, which the list does not hold: the session's line
  // data ends with it, so nothing is typed after it.
  std::optional<Typed> not_found;
  bool model = true;
};

void add_lines(std::vector<std::string>& answers, const std::vector<Typed>& lines) {
  for (const Typed& t : lines) answers.insert(answers.end(), {"1", t.wl, t.tol, t.ew, t.code});
}

const Section* find_section(const Night& night, const std::string& keyword) {
  for (const Section& s : night.sections) {
    if (s.keyword == keyword) return &s;
  }
  return nullptr;
}

// What a user types for the night, one answer a line.
std::string session_answers(const Night& night) {
  std::vector<std::string> answers{night.star};
  // The section the line not found is typed in: the last one.
  const Section* last = night.sections.empty() ? nullptr : &night.sections.back();
  // Enters a section's lines; false when the line data ended in it.
  const auto lines_of = [&](const Section& section) {
    add_lines(answers, section.lines);
    if (night.not_found && &section == last) {
      add_lines(answers, {*night.not_found});
      return false;
    }
    answers.push_back("0");
    return true;
  };
  // The end: after a line not found the session asks for the model file
  // at once; otherwise yes to "end of data" and the model, or no and yes to
  // "stop".
  const auto finish = [&](bool line_data_ended) {
    if (!line_data_ended) answers.push_back(night.model ? "1" : "0");
    answers.push_back(night.model ? "model.dat" : "1");
    return lines(answers);
  };

  if (const Section* vtur = find_section(night, "vtur")) {
    const auto n = std::ranges::count(vtur->values, ' ') + 1;
    answers.insert(answers.end(), {"1", std::to_string(n), vtur->values, "0"});
    if (!lines_of(*vtur)) return finish(true);
  } else {
    answers.push_back("0");
  }
  if (const Section* prof = find_section(night, "prof")) {
    answers.push_back("1");
    if (!lines_of(*prof)) return finish(true);
  } else {
    answers.push_back("0");
  }
  for (const Section& aver : night.sections) {
    if (aver.keyword != "aver") continue;
    answers.push_back("1");
    if (!lines_of(aver)) return finish(true);
  }
  answers.push_back("0");
  if (const Section* curv = find_section(night, "curv")) {
    answers.insert(answers.end(), {"1", curv->values});
    if (!lines_of(*curv)) return finish(true);
  } else {
    answers.push_back("0");
  }
  return finish(false);
}

std::vector<std::string> records_of(const std::string& file) {
  std::vector<std::string> records;
  std::istringstream in(file);
  for (std::string record; std::getline(in, record);) records.push_back(record);
  return records;
}

std::size_t line_headers(const std::string& deck) {
  std::size_t n = 0;
  for (const std::string& record : records_of(deck)) {
    if (record.starts_with("LINE")) ++n;
  }
  return n;
}

std::size_t typed_lines(const Night& night) {
  std::size_t n = night.not_found ? 1 : 0;
  for (const Section& s : night.sections) n += s.lines.size();
  return n;
}

// The table `ewdeck journal` printed, its placeholders filled in as the
// night had them. Every placeholder the night needs must be there once.
std::string completed(const std::string& table, const Night& night) {
  const Section* vtur = find_section(night, "vtur");
  const Section* curv = find_section(night, "curv");
  const bool vtur_lines = vtur != nullptr && !vtur->lines.empty();
  int star = 0, velocities = 0, grid = 0, model = 0;
  std::string out;
  for (const std::string& line : records_of(table)) {
    if (line == "# star NAME") {
      out += "star " + night.star + '\n';
      ++star;
    } else if (vtur && vtur_lines && line.starts_with("vtur   # fill in")) {
      out += "vtur " + vtur->values + '\n';
      ++velocities;
    } else if (vtur && !vtur_lines && line.starts_with("# vtur V1 [V2 [V3]]")) {
      out += "vtur " + vtur->values + '\n';  // a VTUR section with no lines of its own
      ++velocities;
    } else if (curv && line.starts_with("curv   # fill in")) {
      out += "curv " + curv->values + '\n';
      ++grid;
    } else if (night.model && line == "# model FILE") {
      out += "model model.dat\n";
      ++model;
    } else {
      out += line + '\n';
    }
  }
  EXPECT_EQ(star, 1) << table;
  EXPECT_EQ(velocities, vtur ? 1 : 0) << table;
  EXPECT_EQ(grid, curv ? 1 : 0) << table;
  EXPECT_EQ(model, night.model ? 1 : 0) << table;
  return out;
}

void bundled(const Session& s) {
  s.put("lines.dat", read_file(kExamples + "/lines.dat"));
  s.put("model.dat", read_file(kExamples + "/model.dat"));
}

struct Trip {
  RunResult session, journal, build;
  std::string session_deck, session_journal, build_deck, build_journal;
};

// The night typed in one directory, rebuilt from its journal's table in another.
Trip round_trip(const Night& night) {
  Trip trip;
  Session typed;
  bundled(typed);
  typed.env["FORT10"] = typed.path("lines.dat");
  trip.session = typed.run(session_answers(night));
  trip.session_deck = typed.deck();
  trip.session_journal = typed.journal();
  trip.journal = run_tool(typed, {"journal"});

  Session rebuilt;
  bundled(rebuilt);
  rebuilt.put("night.txt", completed(trip.journal.out, night));
  trip.build = run_tool(rebuilt, {"build", "night.txt", "lines.dat"});
  if (rebuilt.has("fort.1")) trip.build_deck = rebuilt.deck();
  if (rebuilt.has("inplines.dat")) trip.build_journal = rebuilt.journal();
  return trip;
}

TEST(JournalRoundTrip, ATypedNightComesBackFromItsJournal) {
  const Night nights[] = {
      {"every section, as the sample night",
       "HD 140283 (sample)",
       {{"vtur", "1.0 2.0", {{"438.355", "0.01", "45.2", "26.0"}, {"498.17", "0.01", "21.0", "22.0"}}},
        {"prof", "", {{"440.475", "0.005", "38.1", "26.00"}}},
        {"aver", "", {{"492.39", "0.005", "61.3", "26.01"}, {"501.844", "0.005", "40.7", "26.01"}}},
        {"aver", "", {{"517.268", "0.005", "80.2", "12.00"}}},
        {"curv", "5 -1.0 0.5", {{"522.686", "0.005", "12.4", "22.00"}}}},
       std::nullopt,
       true},
      {"several AVER sections, one empty, no VTUR, no model",
       "HD 122563",
       {{"aver", "", {{"445.9117", "0.0001", "12.0", "26"}, {"498.6", "0.6", "21.0", "22.0"}}},
        {"aver", "", {}},
        {"aver", "", {{"452.86", "0.01", "33.3", "26.00"}, {"532.4179", "0", "55.5", "26.0"}}}},
       std::nullopt,
       false},
      {"the last line not found, in an AVER section",
       "HD 140283",
       {{"prof", "", {{"438.355", "0.01", "45.2", "26.0"}}}, {"aver", "", {{"492.39", "0.005", "61.3", "26.01"}}}},
       Typed{"516.9", "0.001", "30.5", "26.01"},
       true},
      {"the last line not found among the VTUR lines",
       "HD 140283",
       {{"vtur", "1.5", {{"438.355", "0.01", "45.2", "26.0"}}}},
       Typed{"600.0", "0.01", "5.0", "26.00"},
       true},
      {"a VTUR section with no lines of its own",
       "Arcturus",
       {{"vtur", "1.0 2.0 3.0", {}},
        {"prof", "", {{"517.2684", "0.0005", "80.2", "12.00"}}},
        {"curv", "3 -2.0 1.0", {{"499.1065", "0.0001", "9.9", "22.00"}}}},
       std::nullopt,
       true},
      // The journal keeps four decimals: these come back rounded, and still
      // find the same records and write the same headers.
      {"values the journal rounds",
       "HD 140283 (rounded)",
       {{"vtur", "2.0", {{"438.35512", "0.012345", "45.23456", "26"}}},
        {"prof", "", {{"4.9817E2", "1E-2", "2.1E1", "22"}}},
        {"aver",
         "",
         {{"492.39271", "0.0049999", "61.29996", "26.01"}, {"5.018440D2", "0.00501", "40.70004", "2.601E1"}}}},
       std::nullopt,
       true},
  };
  for (const Night& night : nights) {
    SCOPED_TRACE(night.name);
    const Trip trip = round_trip(night);
    expect_clean_end(trip.session);
    ASSERT_EQ(line_headers(trip.session_deck), typed_lines(night)) << trip.session_deck;

    std::vector<std::string> deck = records_of(trip.session_deck);
    std::vector<std::string> journal = records_of(trip.session_journal);
    EXPECT_EQ(trip.journal.exit_status, 0);
    if (night.not_found) {
      // The session wrote the line's header and its journal entry's first
      // four records; a table and a build leave the line out.
      const Typed& t = *night.not_found;
      const auto header = std::find(deck.begin(), deck.end(), line_header(reread(t.ew), reread(t.wl), night.star));
      ASSERT_NE(header, deck.end());
      EXPECT_EQ(*(header + 1), card80("END"));
      deck.erase(header);
      const std::vector<std::string> fragment = journal_fragment(reread(t.wl), reread(t.tol), reread(t.ew));
      ASSERT_GE(journal.size(), fragment.size());
      EXPECT_EQ(std::vector<std::string>(journal.end() - 4, journal.end()), fragment);
      journal.resize(journal.size() - 4);
      EXPECT_NE(trip.journal.err.find(": warning: line entry cut short after 4 records of 16 (a line the search "
                                      "did not find), left out"),
                std::string::npos)
          << trip.journal.err;
    } else {
      EXPECT_EQ(trip.journal.err, "");
    }

    expect_clean_end(trip.build);
    EXPECT_EQ(trip.build_deck, lines(deck));
    EXPECT_EQ(trip.build_journal, lines(journal));
  }
}

// Where a round trip cannot be exact: the journal holds the wavelength, the
// tolerance and the equivalent width to four decimals, so a line typed with
// more is rebuilt from the rounded values. Near the edge of its tolerance it
// may then find another record or none; an equivalent width may round to
// another last digit in the line's header (F10.2 of the journal's F10.4).
TEST(JournalRoundTrip, MoreThanFourDecimalsComeBackRounded) {
  struct Case {
    std::string name;
    Typed typed;
    std::string session_header;  // the EW and WLOBS of the session's header
    std::string rebuilt;         // the build's summary, or the line's header it writes
  };
  const Case cases[] = {
      {"a tolerance rounded down past the record",
       {"438.35305", "0.00144", "45.2", "26.0"},
       "LINE     45.20  438.3531",
       "no record of code 26.0000 within 0.0014 of 438.3531"},
      {"an equivalent width rounded twice",
       {"440.475", "0.005", "1.37499", "26.00"},
       "LINE      1.37  440.4750",
       "LINE      1.38  440.4750"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Night night{c.name, "HD 1", {{"prof", "", {c.typed}}}, std::nullopt, true};
    const Trip trip = round_trip(night);
    expect_clean_end(trip.session);
    const std::vector<std::string> deck = records_of(trip.session_deck);
    ASSERT_GE(deck.size(), 2U);
    EXPECT_TRUE(deck[1].starts_with(c.session_header)) << deck[1];
    if (c.rebuilt.starts_with("LINE")) {
      expect_clean_end(trip.build);
      EXPECT_TRUE(records_of(trip.build_deck).at(1).starts_with(c.rebuilt)) << trip.build_deck;
    } else {
      EXPECT_EQ(trip.build.exit_status, 1);
      EXPECT_NE(trip.build.err.find(c.rebuilt), std::string::npos) << trip.build.err;
      EXPECT_EQ(trip.build_deck, "");
    }
  }
}

}  // namespace
}  // namespace e2e
