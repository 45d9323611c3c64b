// `ewdeck answers TABLE LIST` piped into a session: with a row the list lacks
// the session's line data ends at that row and it asks for the model at once,
// so the script must stop the rows there, or leave the row out with
// --skip-missing. Either way no answer may reach another question: the
// session's files are compared with those of answers a user types for the
// same questions, and with `build --skip-missing`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

struct Row {
  std::string wl, tol, ew, code;
  bool in_list = true;
};

// Rows in the list, one a section, and the row the list lacks.
const Row prof_row{"438.3545", "0.001", "12.5", "26.00"};
const Row aver_row{"492.3927", "0.001", "20.0", "26.01"};
const Row curv_row{"498.1731", "0.001", "30.0", "22.00"};
const Row lacking{"600.0", "0.01", "5.0", "26.00", false};

struct Case {
  std::string name;
  std::vector<Row> prof, aver, curv;
  bool skip_missing = false;
  bool model = true;
};

std::string row_text(const Row& r) { return r.wl + " " + r.tol + " " + r.ew + " " + r.code + "\n"; }

std::string table_text(const Case& c) {
  std::string t = "STAR HD 1 (answers)\nprof\n";
  for (const Row& r : c.prof) t += row_text(r);
  t += "aver\n";
  for (const Row& r : c.aver) t += row_text(r);
  t += "curv 3 -1.5 0.25\n";
  for (const Row& r : c.curv) t += row_text(r);
  if (c.model) t += "model model.dat\n";
  return t;
}

// What a user answers to the session's questions, written from the question
// cycle: a row not found ends the line data and the model is asked next.
std::vector<std::string> typed_answers(const Case& c) {
  std::vector<std::string> a{"HD 1 (answers)", "0", "1"};
  bool ended = false;
  const auto rows = [&](const std::vector<Row>& section) {
    for (const Row& r : section) {
      if (!r.in_list && c.skip_missing) continue;
      a.insert(a.end(), {"1", r.wl, r.tol, r.ew, r.code});
      if (!r.in_list) {
        ended = true;
        return;
      }
    }
    a.push_back("0");  // LINE no
  };
  const auto finish = [&] {
    if (c.model) a.push_back("model.dat");
    return a;
  };
  rows(c.prof);
  if (ended) return finish();
  a.push_back("1");  // AVER
  rows(c.aver);
  if (ended) return finish();
  a.insert(a.end(), {"0", "1", "3 -1.5 0.25"});  // AVER no, CURV and its grid
  rows(c.curv);
  if (ended) return finish();
  if (c.model) {
    a.insert(a.end(), {"1", "model.dat"});
  } else {
    a.insert(a.end(), {"0", "1"});
  }
  return a;
}

const std::string model_text = "TEFF   5750.  GRAVITY 4.00000 LTE\nBEGIN  ITERATION 1\nREAD DECK6 2 RHOX\n";

void set_up(const Session& s, const Case& c) {
  s.line_list({fe1_438(), fe2_492(), ti1_498()});
  s.put("model.dat", model_text);
  s.put("night.txt", table_text(c));
}

std::size_t lacking_rows(const Case& c) {
  std::size_t n = 0;
  for (const auto* section : {&c.prof, &c.aver, &c.curv}) {
    for (const Row& r : *section) n += r.in_list ? 0 : 1;
  }
  return n;
}

class AnswersWithList : public ::testing::TestWithParam<Case> {};

TEST_P(AnswersWithList, LeadsTheSessionThroughTheQuestionsItAsks) {
  const Case& c = GetParam();
  const std::size_t lacking_count = lacking_rows(c);
  const bool ends_early = lacking_count > 0 && !c.skip_missing;

  Session piped;
  set_up(piped, c);
  std::vector<std::string> arguments{"answers"};
  if (c.skip_missing) arguments.push_back("--skip-missing");
  arguments.insert(arguments.end(), {"night.txt", "fort.10"});
  const RunResult answers = run_with(piped, arguments);
  ASSERT_EQ(answers.exit_status, ends_early ? 1 : 0) << answers.err;
  EXPECT_EQ(answers.out, lines(typed_answers(c)));
  // Every row the list lacks is named, as an error where it ends the line data.
  std::size_t named = 0;
  for (std::size_t at = answers.err.find("no record of code 26.00 within 0.01 of 600.0 in " + piped.path("fort.10"));
       at != std::string::npos; at = answers.err.find("no record of code", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, ends_early ? 1 : lacking_count) << answers.err;
  std::size_t left_out = 0;
  for (std::size_t at = answers.err.find("; left out\n"); at != std::string::npos;
       at = answers.err.find("; left out\n", at + 1)) {
    ++left_out;
  }
  EXPECT_EQ(left_out, c.skip_missing ? lacking_count : 0) << answers.err;
  if (!c.model && ends_early) {
    EXPECT_NE(answers.err.find("the session then asks for the model file, which the table does not name"),
              std::string::npos);
    return;  // the session would meet the end of its answers at the model question
  }

  const RunResult session = piped.run(answers.out);
  ASSERT_EQ(session.exit_status, 0) << session.err;
  if (c.model) {
    EXPECT_NE(piped.deck().find("TEFF   5750."), std::string::npos) << "the model reached the deck";
  }

  Session typed;
  set_up(typed, c);
  ASSERT_EQ(typed.run(lines(typed_answers(c))).exit_status, 0);
  EXPECT_EQ(piped.deck(), typed.deck());
  EXPECT_EQ(piped.journal(), typed.journal());

  if (!ends_early) {
    Session built;
    set_up(built, c);
    const RunResult build = run_with(built, {"build", "--skip-missing", "night.txt", "fort.10"});
    ASSERT_EQ(build.exit_status, 0) << build.err;
    EXPECT_EQ(piped.deck(), built.deck());
    EXPECT_EQ(piped.journal(), built.journal());
  }
}

std::vector<Case> cases() {
  std::vector<Case> all{
      {.name = "EveryRowFound", .prof = {prof_row}, .aver = {aver_row}, .curv = {curv_row}},
      {.name = "LackingFirst", .prof = {lacking, prof_row}, .aver = {aver_row}, .curv = {curv_row}},
      {.name = "LackingInAver", .prof = {prof_row}, .aver = {aver_row, lacking, aver_row}, .curv = {curv_row}},
      {.name = "LackingLast", .prof = {prof_row}, .aver = {aver_row}, .curv = {curv_row, lacking}},
      {.name = "TwoLacking", .prof = {prof_row, lacking}, .aver = {lacking}, .curv = {curv_row}},
      {.name = "LackingNoModel", .prof = {prof_row, lacking}, .aver = {aver_row}, .curv = {curv_row}, .model = false},
  };
  const std::size_t plain = all.size();
  for (std::size_t i = 0; i < plain; ++i) {
    Case skipped = all[i];
    skipped.name += "Skipped";
    skipped.skip_missing = true;
    all.push_back(skipped);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Tables, AnswersWithList, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

// Without the list every row is scripted, as it always was, and standard
// error says what that risks.
TEST(AnswersWithoutList, ScriptsEveryRowAndWarns) {
  const Case c{.name = "", .prof = {prof_row, lacking}, .aver = {aver_row}, .curv = {curv_row}};
  Case every_row = c;
  every_row.prof[1].in_list = true;  // as if the list held it
  Session s;
  set_up(s, c);
  const RunResult answers = run_with(s, {"answers", "night.txt"});
  EXPECT_EQ(answers.exit_status, 0);
  EXPECT_EQ(answers.out, lines(typed_answers(every_row)));
  EXPECT_EQ(answers.err, s.path("night.txt") +
                             ": warning: every row scripted without reading the line list: a row the list lacks would "
                             "end a session's line data there and derail the answers after it; give the list (ewdeck "
                             "answers TABLE LIST)\n");
}

// A search that would stop at an unreadable record stops the session with
// error 64: the row is named, the session's report follows, nothing is printed.
TEST(AnswersWithList, UnreadableRecordBeforeAMatchPrintsNothing) {
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "--skip-missing" : "plain");
    const Case c{.name = "", .prof = {prof_row}, .aver = {aver_row}, .curv = {curv_row}};
    Session s;
    set_up(s, c);
    std::string bad = line_list_record(fe1_438());
    bad.replace(18, 6, "  ab.c");
    s.put("fort.10",
          lines({bad, line_list_record(fe1_438()), line_list_record(fe2_492()), line_list_record(ti1_498())}));
    std::vector<std::string> arguments{"answers", "night.txt", "fort.10"};
    if (skip) arguments.insert(arguments.begin() + 1, "--skip-missing");
    const RunResult answers = run_with(s, arguments);
    EXPECT_EQ(answers.exit_status, 64) << answers.err;
    EXPECT_EQ(answers.out, "");
    EXPECT_TRUE(answers.err.starts_with(s.path("night.txt") +
                                        ":3: error: a session's search for this line stops with "
                                        "error 64 at " +
                                        s.path("fort.10") + ":1"))
        << answers.err;
  }
}

// build -o names the deck as FORT1 would, and wins over FORT1.
TEST(BuildOutput, NamesTheDeck) {
  const Case c{.name = "", .prof = {prof_row}, .aver = {aver_row}, .curv = {curv_row}};
  Session plain;
  set_up(plain, c);
  ASSERT_EQ(run_with(plain, {"build", "night.txt"}).exit_status, 0);

  for (const std::vector<std::string>& output : {std::vector<std::string>{"-o", "night.deck"},
                                                 {"--output", "night.deck"},
                                                 {"--output=night.deck"},
                                                 {"-o", "~/night.deck"}}) {
    SCOPED_TRACE(output.front());
    for (const bool fort1 : {false, true}) {
      Session s;
      set_up(s, c);
      if (fort1) s.env["FORT1"] = "other.deck";
      std::vector<std::string> arguments{"build"};
      arguments.insert(arguments.end(), output.begin(), output.end());
      arguments.push_back("night.txt");
      const RunResult build = run_with(s, arguments);
      ASSERT_EQ(build.exit_status, 0) << build.err;
      EXPECT_EQ(build.out, s.path("night.txt") + ": 3 rows built, 0 skipped; deck " + s.path("night.deck") + "\n");
      EXPECT_EQ(s.get("night.deck"), plain.deck());
      EXPECT_EQ(s.journal(), plain.journal());
      EXPECT_FALSE(s.has("fort.1"));
      EXPECT_FALSE(s.has("other.deck"));
    }
  }

  // An existing deck is never overwritten, and a blank name fails as a blank FORT1 does.
  Session s;
  set_up(s, c);
  s.put("night.deck", "kept\n");
  const auto before = s.files();
  const RunResult exists = run_with(s, {"build", "-o", "night.deck", "night.txt"});
  EXPECT_EQ(exists.exit_status, 10) << exists.err;
  EXPECT_EQ(s.files(), before);
  const RunResult blank = run_with(s, {"build", "-o", " ", "night.txt"});
  s.env["FORT1"] = " ";
  const RunResult blank_fort1 = run_with(s, {"build", "night.txt"});
  EXPECT_EQ(blank.exit_status, 43) << blank.err;
  EXPECT_EQ(blank.err, blank_fort1.err);
  EXPECT_EQ(s.files(), before);
}

}  // namespace
}  // namespace e2e
