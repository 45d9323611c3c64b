// Tables in the layouts users have (csv, tsv, fixed10, wide tables of one
// column a star), read by the built program: each builds, byte for byte, the
// deck and the journal of the own format's table with the same lines, says
// its layout on standard error, and is refused with a reason when its layout
// cannot be told or it cannot say what a build needs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/examples.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"
#include "support/fixed10_fields.h"

namespace e2e {
namespace {

void sample(Session& s, const std::string& name, const std::string& table) {
  s.put("lines.dat", example("lines.dat"));
  s.put("model.dat", example("model.dat"));
  s.put(name, table);
}

// Four lines of the bundled list, in Angstrom and milli-Angstrom, as the own
// format writes them: the reference every other layout must build.
constexpr const char* own_night =
    "star HD 140283\n"
    "units A mA\n"
    "tolerance 0.05\n"
    "vtur 1.0 2.0\n"
    "aver\n"
    "4383.55 0.05 452 26.00\n"
    "4923.9 0.05 613 26.01\n"
    "5018.44 0.05 407 26.01\n"
    "5172.68 0.05 802 12.00\n"
    "curv 5 -1.0 0.5\n"
    "model model.dat\n";

// The options that say what the other layouts cannot.
const std::vector<std::string> night_options{"--tolerance", "0.05",   "--vtur",     "1.0,2.0", "--section",
                                             "aver",        "--curv", "5,-1.0,0.5", "--model", "model.dat"};

// A line of a fixed10 table.
std::string fixed10_row(const std::vector<std::string>& fields) { return test_support::fixed10_fields(fields) + "\n"; }

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

struct LayoutCase {
  std::string what;
  std::string name;
  std::string table;
  std::vector<std::string> options;  // besides night_options
  std::string summary;               // the summary line on standard error, after the path
};

std::vector<LayoutCase> layout_cases() {
  const std::string fixed10 = "HD 140283, one night\n" + fixed10_row({"4383.55", "26.0", "1.485", "-0.200"}) +
                              fixed10_row({"4383.55", "26.0", "1.485", "-0.200", "", "", "452"}) +
                              fixed10_row({"4923.9", "26.1", "2.891", "-1.320", "", "", "613"}) + "\n" +
                              fixed10_row({"5018.44", "26.1", "2.891", "-1.220", "", "", "407"}) +
                              fixed10_row({"5172.68", "12.0", "2.712", "-0.402", "", "", "802"});
  return {
      {"csv with names and Z.ion, an ew column, extra columns ignored",
       "night.csv",
       "wavelength,species,ep,gf,EW,note\n4383.55,Fe I,1.485,-0.2,452,ok\n4923.9,26.1,2.891,-1.32,613,\n"
       "5018.44,\"Fe II\",2.891,-1.22,407,\"blend, weak\"\n5172.68,Mg I,2.712,-0.402,802,\n",
       {"--star", "HD 140283", "--units", "A,mA"},
       "read as csv (detected): 4 rows"},
      {"csv with the list's codes and a tolerance column, CRLF line ends",
       "night.csv",
       "Lambda , Code , Tol , EqW\r\n4383.55,26.00,0.05,452\r\n4923.9,26.01,0.05,613\r\n5018.44,26.01,0.05,407\r\n"
       "5172.68,12.00,0.05,802\r\n",
       {"--star", "HD 140283", "--units", "A,mA"},
       "read as csv (detected): 4 rows"},
      {"tsv, named",
       "night.tab",
       "wl\tspecies\tew\n4383.55\tFe I\t452\n4923.9\tFe II\t613\n5018.44\tFe+\t407\n5172.68\tMg 1\t802\n",
       {"--star", "HD 140283", "--units", "A,mA", "--layout", "tsv"},
       "read as tsv: 4 rows"},
      {"a wide csv, one star chosen by its column",
       "wide.csv",
       "wavelength,species,ep,loggf,Sun,HD 140283,HD 84937\n4383.55,26.0,1.485,-0.2,1803,452,520\n"
       "4404.75,26.0,1.557,-0.142,1601,,\n4923.9,26.1,2.891,-1.32,1900,613,704\n"
       "5018.44,26.1,2.891,-1.22,1705,407,489\n5172.68,12.0,2.712,-0.402,12500,802,950\n",
       {"--star", "HD 140283", "--units", "A,mA"},
       "read as csv (detected): 4 rows of the star 'HD 140283', 1 without an equivalent width passed over"},
      {"a wide csv of one star, named by its column",
       "wide.csv",
       "wavelength,species,\"HD 140283\"\n4383.55,26.0,452\n4923.9,26.1,613\n5018.44,26.1,407\n5172.68,12.0,802\n",
       {"--units", "A,mA"},
       "read as csv (detected): 4 rows of the star 'HD 140283'"},
      {"fixed10, detected, a row without an equivalent width passed over",
       "night.txt",
       fixed10,
       {"--star", "HD 140283"},
       "read as fixed10 (detected): 4 rows, 1 without an equivalent width passed over"},
  };
}

// Every layout builds the own table's deck and journal, byte for byte, and
// answers and find --table take it as they take the own table.
TEST(TableLayouts, EveryLayoutBuildsTheOwnTablesDeck) {
  Session own;
  sample(own, "night.txt", own_night);
  const RunResult own_answers = run_with(own, {"answers", "night.txt", "lines.dat"});
  ASSERT_EQ(own_answers.exit_status, 0) << own_answers.err;
  const RunResult own_build = run_with(own, {"build", "night.txt", "lines.dat"});
  ASSERT_EQ(own_build.exit_status, 0) << own_build.err;
  ASSERT_EQ(own_build.err, "");

  for (const LayoutCase& c : layout_cases()) {
    SCOPED_TRACE(c.what);
    Session s;
    sample(s, c.name, c.table);
    const std::string said = s.path(c.name) + ": " + c.summary + "\n";
    const std::vector<std::string> options = with(night_options, c.options);

    const RunResult answers = run_with(s, with({"answers", c.name, "lines.dat"}, options));
    EXPECT_EQ(answers.exit_status, 0);
    EXPECT_EQ(answers.err, said);
    EXPECT_EQ(answers.out, own_answers.out);

    const RunResult dry =
        run_with(s, with(with({"find", "--table", c.name, "lines.dat", "--tolerance", "0.05"}, {}), c.options));
    EXPECT_EQ(dry.exit_status, 0) << dry.err;
    EXPECT_EQ(dry.err, said);
    EXPECT_NE(dry.out.find(s.path(c.name) + ": 4 lines, 4 found"), std::string::npos) << dry.out;

    const RunResult built = run_with(s, with({"build", c.name, "lines.dat"}, options));
    EXPECT_EQ(built.exit_status, 0);
    EXPECT_EQ(built.err, said);
    EXPECT_EQ(built.out, s.path(c.name) + ": 4 rows built, 0 skipped; deck " + s.path("fort.1") + "\n");
    EXPECT_EQ(s.deck(), own.deck());
    EXPECT_EQ(s.journal(), own.journal());
  }
}

// A species is read in the form its column's header or its layout fixes,
// never guessed from the number: 26.1 is Fe II as Z.ion, and the list's code
// 26.10 under a code header, which no species has.
TEST(TableLayouts, TheHeaderFixesHowASpeciesReads) {
  struct Case {
    std::string header;
    std::string species;
    std::string code;  // the code a session is given, as find --table's outcome finds it; empty: refused
  };
  const std::vector<Case> cases{
      {"species", "26.1", "26.01"}, {"species", "Fe II", "26.01"}, {"code", "26.01", "26.01"},
      {"code", "26.1", ""},         {"species", "Xx 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + " " + c.species);
    Session s;
    sample(s, "t.csv", "wl," + c.header + ",ew\n4923.9," + c.species + ",613\n");
    const RunResult answers = run_with(s, {"answers", "t.csv", "lines.dat", "--units", "A,mA", "--tolerance", "0.05",
                                           "--star", "X", "--section", "aver"});
    if (c.code.empty()) {
      EXPECT_EQ(answers.exit_status, 3);
      EXPECT_NE(answers.err.find(s.path("t.csv") + ":2: error: the species '" + c.species + "' cannot be read: "),
                std::string::npos)
          << answers.err;
      EXPECT_EQ(answers.out, "");
    } else {
      EXPECT_EQ(answers.exit_status, 0) << answers.err;
      EXPECT_NE(answers.out.find("\n492.39\n0.005\n61.3\n" + c.code + "\n"), std::string::npos) << answers.out;
    }
  }
}

// The layout is told from the first lines only when one layout reads them;
// a table of the own format is read as it always was, its errors and all.
TEST(TableLayouts, DetectionNamesTheLayoutOrAsksForIt) {
  struct Case {
    std::string what;
    std::string table;
    std::string first_err;  // the first line of standard error, after the path
  };
  const std::vector<Case> cases{
      {"a csv header", "wl,species,ew\n4923.9,26.1,613\n", ": read as csv (detected): 1 row"},
      {"a tsv header", "wl\tspecies\tew\n4923.9\t26.1\t613\n", ": read as tsv (detected): 1 row"},
      {"a title, then 10-column fields", "title\n" + fixed10_row({"4923.9", "26.1", "", "", "", "", "613"}),
       ": read as fixed10 (detected): 1 row"},
      {"an own table of rows only", "492.39 0.005 61.3 26.01\n", ""},
      {"an own keyword beside fixed10 rows", "aver lines\n" + fixed10_row({"4923.9", "26.1", "", "", "", "", "613"}),
       ": error: the table reads as own or fixed10: name its layout with --layout own, --layout csv, --layout tsv "
       "or --layout fixed10"},
      {"a header both csv and tsv", "wl\t,wl\n1,2\n",
       ": error: the table reads as csv or tsv: name its layout with --layout own, --layout csv, --layout tsv or "
       "--layout fixed10"},
      {"a malformed own table keeps its errors", "star\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    sample(s, "t", c.table);
    const RunResult dry = run_with(s, {"find", "--table", "t", "lines.dat", "--tolerance", "0.05", "--units", "A,mA"});
    const RunResult own_dry = run_with(s, {"find", "--table", "t", "lines.dat"});
    if (c.first_err.empty()) {
      // Read as the own format: the same run as without any option of another layout, less the options' refusal.
      const RunResult named = run_with(s, {"find", "--table", "t", "lines.dat", "--layout", "own"});
      EXPECT_EQ(named.out, own_dry.out);
      EXPECT_EQ(named.err, own_dry.err);
      EXPECT_EQ(named.exit_status, own_dry.exit_status);
      EXPECT_EQ(dry.exit_status, 3);
      EXPECT_EQ(dry.out, "");
      EXPECT_NE(dry.err.find(s.path("t") + ": error: the table is in the own format (detected)"), std::string::npos)
          << dry.err;
    } else {
      EXPECT_EQ(dry.err.substr(0, dry.err.find('\n')), s.path("t") + c.first_err);
      if (c.first_err.find("error") != std::string::npos) {
        EXPECT_EQ(dry.exit_status, 3);
        EXPECT_EQ(dry.out, "");
      } else {
        EXPECT_EQ(dry.exit_status, 0) << dry.err;
      }
    }
  }
}

// What a table in another layout cannot say and a build needs is asked for
// by the option that says it; nothing is written.
TEST(TableLayouts, WhatABuildNeedsIsAskedFor) {
  struct Case {
    std::string what;
    std::string table;
    std::vector<std::string> options;
    std::vector<std::string> errors;  // the table errors, after the path
  };
  const std::string csv = "wl,species,ew\n4923.9,26.1,613\n";
  const std::vector<Case> cases{
      {"no star, no section",
       csv,
       {"--tolerance", "0.05", "--units", "A,mA"},
       {":1: error: the table does not name its star: give --star NAME",
        ":1: error: the table does not say its section: give --section prof or --section aver"}},
      {"no tolerance",
       csv,
       {"--star", "X", "--section", "prof"},
       {":2: error: no tolerance: the table has no tolerance column; give --tolerance T in the rows' units"}},
      {"a wide table of two stars",
       "wl,species,A,B\n4923.9,26.1,613,600\n",
       {"--tolerance", "0.05", "--section", "aver"},
       {":1: error: 2 stars ('A', 'B'): choose one with --star NAME"}},
      {"a star named twice",
       "wl,species,A,B,A\n4923.9,26.1,613,600,610\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "A"},
       {":1: error: the star 'A' heads two columns (3 and 5): name each star once"}},
      {"a star with no column",
       "wl,species,A,B\n4923.9,26.1,613,600\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "C"},
       {":1: error: no column of the star 'C'; the stars are 'A', 'B'"}},
      {"a quote left open",
       "wl,species,ew\n4923.9,\"26.1,613\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "X"},
       {":2: error: a quoted cell is not closed: its quote pairs with none"}},
      {"a quote inside a cell",
       "wl,species,ew\n4923.9,2\"6.1,613\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "X"},
       {":2: error: a quote inside a cell that does not start with one (quote the whole cell)"}},
      {"a cell too many",
       "wl,species,ew\n4923.9,26.1,613,1\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "X"},
       {":2: error: 4 cells where the header row (line 1) names 3"}},
      {"no species column",
       "wl,ew\n4923.9,613\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "X"},
       {":1: error: the header row names no species column (species, or code for the line list's codes)"}},
      {"a number that is not one",
       "wl,species,ew\n4923.9,26.1,6x3\n",
       {"--tolerance", "0.05", "--section", "aver", "--star", "X"},
       {":2: error: the equivalent width '6x3' is not a number a session would read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    sample(s, "t.csv", c.table);
    const RunResult built = run_with(s, with({"build", "t.csv", "lines.dat"}, c.options));
    EXPECT_EQ(built.exit_status, 3);
    EXPECT_EQ(built.out, "");
    std::string errors;
    for (const std::string& e : c.errors) errors += s.path("t.csv") + e + "\n";
    errors += s.path("t.csv") + ": " + std::to_string(c.errors.size()) +
              (c.errors.size() == 1 ? " table error" : " table errors") + "; nothing written\n";
    // After the layout's summary: every error, each once, then the build's summary.
    const std::size_t after_summary = built.err.find('\n') + 1;
    EXPECT_EQ(built.err.substr(after_summary), errors) << built.err;
    EXPECT_FALSE(s.has("fort.1"));
    EXPECT_FALSE(s.has("inplines.dat"));
  }
}

// A table in Angstrom read as nm is told how to say its units: by the
// option, where the own format's hint names its units line.
TEST(TableLayouts, AnAngstromTableIsToldTheOptionForItsUnits) {
  Session s;
  sample(s, "t.csv", "wl,species,ew\n4923.9,26.1,613\n");
  const RunResult dry = run_with(s, {"find", "--table", "t.csv", "lines.dat", "--tolerance", "0.05"});
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_NE(
      dry.err.find(s.path("t.csv") + ": warning: 1 row not found lies about ten times above the list's wavelengths "
                                     "(438.3545-532.4179 nm): the table may be in Angstrom; give --units A,mA\n"),
      std::string::npos)
      << dry.err;
}

// The own format says all of it in its lines: the options of the other
// layouts are refused for it, and its builds stay as they were.
TEST(TableLayouts, OwnTablesRefuseTheOtherLayoutsOptions) {
  Session s;
  sample(s, "night.txt", own_night);
  const RunResult refused = run_with(s, {"build", "night.txt", "lines.dat", "--star", "Vega"});
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, s.path("night.txt") +
                             ": error: the table is in the own format (detected), whose lines say its star, units, "
                             "tolerance, sections and model: --star, --units, --tolerance, --section, --vtur, --curv "
                             "and --model are for the csv, tsv and fixed10 layouts\n");
  EXPECT_FALSE(s.has("fort.1"));
  const RunResult named = run_with(s, {"build", "--layout", "own", "night.txt", "lines.dat"});
  EXPECT_EQ(named.exit_status, 0);
  EXPECT_EQ(named.err, "");
}

// A value an option cannot take is a usage error, before anything is read.
TEST(TableLayouts, OptionValuesAreCheckedAsUsage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the start of the one line
  };
  const std::vector<Case> cases{
      {{"build", "--layout", "xml", "t", "l"}, "ewdeck: build: --layout takes own, csv, tsv or fixed10, not 'xml'; "},
      {{"build", "--units", "A", "t", "l"}, "ewdeck: build: --units takes A,mA or nm,pm, not 'A'; "},
      {{"answers", "--section", "curv", "t"}, "ewdeck: answers: --section takes prof or aver, not 'curv'; "},
      {{"build", "--vtur", "1,2,3,4", "t"},
       "ewdeck: build: --vtur takes 1 to 3 velocities, V1[,V2[,V3]], not '1,2,3,4'; "},
      {{"build", "--curv", "5,1", "t"},
       "ewdeck: build: --curv takes NABLOG,MINLOG,DABLOG (an integer and two numbers), not '5,1'; "},
      {{"find", "--table", "t", "--tolerance", "x"},
       "ewdeck: find: --tolerance takes a number as a session reads it, not 'x'; "},
      {{"find", "438.35", "0.01", "26.0", "--layout", "csv"}, "ewdeck: find: --layout is for find --table; "},
      {{"find", "--table", "t", "--model", "m"}, "ewdeck: find: unrecognised option '--model'; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Session s;
    const RunResult result = run_with(s, c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
    EXPECT_TRUE(s.files().empty());
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Three stars of one wide table, in Angstrom; HD 84937 has one line less, and
// a model of its own.
constexpr const char* wide_night =
    "wavelength,species,ep,loggf,Sun,HD 140283,HD 84937\n"
    "4383.55,Fe I,1.485,-0.2,1803,452,520\n"
    "4404.75,26.0,1.557,-0.142,1601,381,\n"
    "4923.9,26.1,2.891,-1.32,1900,613,704\n"
    "5172.68,12.0,2.712,-0.402,12500,802,950\n";

const std::vector<std::string> wide_stars{"Sun", "HD 140283", "HD 84937"};

std::vector<std::string> wide_options() {
  return {"--units", "A,mA", "--tolerance", "0.05", "--section", "aver", "--vtur", "1.5", "--model", "{star}.model"};
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a run in `alone` said, as the same run would say it in `s`, its deck `from_deck` there now `to_deck`.
std::string replaced_path(std::string text, const std::string& from_deck, const std::string& to_deck,
                          const Session& alone, const Session& s) {
  if (!from_deck.empty()) text = replaced_all(text, from_deck, to_deck);
  return replaced_all(text, alone.path("wide.csv"), s.path("wide.csv"));
}

void wide_sample(Session& s) {
  s.put("lines.dat", example("lines.dat"));
  s.put("wide.csv", wide_night);
  // Each star's model differs, so a deck spliced with another's shows it.
  for (const std::string& star : wide_stars) s.put(star + ".model", "MODEL OF " + star + "\n" + example("model.dat"));
}

// Each star's deck and journal, in DIR/STAR/, are those a build of that star
// alone writes there, and so is its summary line; standard error says each
// star's table as that build says it.
TEST(TableLayouts, EachStarBuildsWhatABuildOfThatStarAloneWrites) {
  Session s;
  wide_sample(s);
  const RunResult all = run_with(s, with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, wide_options()));
  ASSERT_EQ(all.exit_status, 0) << all.err;

  std::string out;
  std::string err;
  for (const std::string& star : wide_stars) {
    SCOPED_TRACE(star);
    Session alone;
    wide_sample(alone);
    std::vector<std::string> options = wide_options();
    options.back() = star + ".model";
    const RunResult one = run_with(alone, with({"build", "wide.csv", "lines.dat", "--star", star}, options));
    ASSERT_EQ(one.exit_status, 0) << one.err;
    EXPECT_EQ(s.get("decks/" + star + "/fort.1"), alone.deck());
    EXPECT_EQ(s.get("decks/" + star + "/inplines.dat"), alone.journal());
    // The same line, but for where the deck is.
    out += replaced_path(one.out, alone.path("fort.1"), s.path("decks/" + star + "/fort.1"), alone, s);
    err += replaced_path(one.err, "", "", alone, s);
  }
  EXPECT_EQ(all.out, out);
  EXPECT_EQ(all.err, err);
  EXPECT_FALSE(s.has("fort.1"));
}

// More stars than a machine has threads: their sessions run side by side in
// groups, and each star's files and lines are still those of its build alone,
// in star order.
TEST(TableLayouts, ManyStarsEachBuildWhatABuildOfThatStarAloneWrites) {
  constexpr int star_count = 14;
  std::vector<std::string> stars;
  std::string table = "wavelength,species";
  for (int i = 0; i < star_count; ++i) {
    stars.push_back("S" + std::to_string(i + 1));
    table += "," + stars.back();
  }
  table += "\n";
  const char* const lines[] = {"4383.55,Fe I", "4404.75,26.0", "4923.9,26.1", "5172.68,12.0"};
  for (int row = 0; row < 4; ++row) {
    table += lines[row];
    // Some stars leave a line out, so that their decks differ in shape too.
    for (int i = 0; i < star_count; ++i)
      table += (i + row) % 5 == 0 ? std::string(",") : "," + std::to_string(100 + 37 * i + row);
    table += "\n";
  }
  const auto put_sample = [&](Session& s) {
    s.put("lines.dat", example("lines.dat"));
    s.put("wide.csv", table);
    s.put("model.dat", example("model.dat"));
  };
  std::vector<std::string> options = wide_options();
  options.back() = "model.dat";
  Session s;
  put_sample(s);
  const RunResult all = run_with(s, with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, options));
  ASSERT_EQ(all.exit_status, 0) << all.err;

  std::string out;
  std::string err;
  for (const std::string& star : stars) {
    SCOPED_TRACE(star);
    Session alone;
    put_sample(alone);
    const RunResult one = run_with(alone, with({"build", "wide.csv", "lines.dat", "--star", star}, options));
    ASSERT_EQ(one.exit_status, 0) << one.err;
    EXPECT_EQ(s.get("decks/" + star + "/fort.1"), alone.deck());
    EXPECT_EQ(s.get("decks/" + star + "/inplines.dat"), alone.journal());
    out += replaced_path(one.out, alone.path("fort.1"), s.path("decks/" + star + "/fort.1"), alone, s);
    err += replaced_path(one.err, "", "", alone, s);
  }
  EXPECT_EQ(all.out, out);
  EXPECT_EQ(all.err, err);
}

// A star whose session fails stops the build there, as a build of the stars
// one after another would: the stars before it are in place and said, its own
// journal is as it was, and no star after it keeps a file or a directory.
TEST(TableLayouts, EachStarStopsAtTheStarWhoseSessionFails) {
  Session s;
  s.put("lines.dat", example("lines.dat"));
  s.put("model.dat", example("model.dat"));
  s.put("wide.csv",
        "wavelength,species,A,B,C,D,E\n4383.55,Fe I,101,102,103,104,105\n4923.9,26.1,201,202,203,204,205\n");
  // B's journal, from an earlier build, cannot be read for the copy its session starts from.
  std::filesystem::create_directories(s.path("decks/B"));
  s.put("decks/B/inplines.dat", "LINE\n");
  std::vector<std::string> options = wide_options();
  options.back() = "model.dat";
  RunOptions run;
  run.env = s.env;
  run.arguments = with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, options);
  inject(run.env, Fault{"read", s.path("decks/B/inplines.dat"), 1, EIO});
  const RunResult result = s.run(run);
  EXPECT_NE(result.exit_status, 0);
  EXPECT_NE(result.err.find(s.path("decks/B/inplines.dat")), std::string::npos) << result.err;
  EXPECT_EQ(result.out, s.path("wide.csv") + ": 2 rows built, 0 skipped; deck " + s.path("decks/A/fort.1") + "\n");
  EXPECT_TRUE(s.has("decks/A/fort.1"));
  EXPECT_TRUE(s.has("decks/A/inplines.dat"));
  EXPECT_FALSE(s.has("decks/B/fort.1"));
  EXPECT_EQ(s.get("decks/B/inplines.dat"), "LINE\n");
  for (const char* later : {"decks/C", "decks/D", "decks/E"}) EXPECT_FALSE(s.has(later)) << later;
}

// Star names that cannot name a directory are refused, each with its reason,
// and nothing is made.
TEST(TableLayouts, EachStarRefusesNamesThatCannotNameADirectory) {
  struct Case {
    std::string star;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"a/b", "it holds a '/', which would lead into another directory"},
      {"..", "it names a directory that is already there (. or ..)"},
      {".hidden", "it starts with '.', which hides the directory"},
      {"-rf", "it starts with '-', which commands would take for an option"},
      {"\"a\tb\"", "it holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.star);
    Session s;
    wide_sample(s);
    s.put("wide.csv", "wl,species,Sun," + c.star + "\n4923.9,26.1,1900,613\n");
    const RunResult result =
        run_with(s, with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, wide_options()));
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.out, "");
    const std::string shown = c.star == "\"a\tb\"" ? "'a\\tb'" : "'" + c.star + "'";
    EXPECT_EQ(result.err, s.path("wide.csv") + ":1: error: the star " + shown + " cannot name a directory: " +
                              c.reason + "\n" + s.path("wide.csv") + ": nothing written\n");
    EXPECT_FALSE(s.has("decks"));
  }
}

// One star's row not found writes no star's deck.
TEST(TableLayouts, EachStarWritesNoDeckWhenOneStarFails) {
  Session s;
  wide_sample(s);
  s.put("wide.csv", std::string(wide_night) + "6000.0,26.0,1,1,,,50\n");
  const RunResult result =
      run_with(s, with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, wide_options()));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(s.path("wide.csv") + ":6: error: no record of code 26.0 within 0.05 A of 6000.0 A in "),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(s.has("decks"));
}

// Every star's deck goes into its own directory under the deck name a build
// there gives it: a $FORT1 naming an absolute path is refused before anything
// is read, where it used to send every deck under DIR/NAME/ plus that path.
// A plain name is the name in every star's directory.
TEST(TableLayouts, EachStarTakesAPlainDeckNameFromFort1AndRefusesAPath) {
  for (const std::string fort1 : {"/elsewhere/deck.1", "  ~/deck.1"}) {
    SCOPED_TRACE(fort1);
    Session s;
    wide_sample(s);
    s.env["FORT1"] = fort1;
    const RunResult result =
        run_with(s, with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, wide_options()));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("build: --each-star puts every star's deck in its own directory, and $FORT1 names the "
                              "path '" +
                              fort1 + "'; give it a plain name or unset it"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(s.has("decks"));
  }
  Session s;
  wide_sample(s);
  s.env["FORT1"] = "night.deck";
  const RunResult result =
      run_with(s, with({"build", "wide.csv", "lines.dat", "--each-star", "decks"}, wide_options()));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(s.has("decks/Sun/night.deck"));
  EXPECT_FALSE(s.has("decks/Sun/fort.1"));
}

}  // namespace
}  // namespace e2e
