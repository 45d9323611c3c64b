// A table as a user writes it, read by the built program: the byte-order mark
// an editor puts first, the warnings of names the deck will not show as
// written, a fitter's extra columns, and paths typed through other
// directories, shown as the files they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/examples.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"

namespace e2e {
namespace {

// A directory a build succeeds in, with `night` as night.txt.
void sample(Session& s, const std::string& night) {
  s.put("lines.dat", example("lines.dat"));
  s.put("model.dat", example("model.dat"));
  s.put("night.txt", night);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The table's variants that must build the deck and the journal of the
// bundled night byte for byte, with the same summary.
TEST(TableReading, AByteOrderMarkAndExtraColumnsBuildTheSameDeck) {
  const std::string night = example("night.txt");
  Session plain;
  sample(plain, night);
  const RunResult expected = run_with(plain, {"build", "night.txt", "lines.dat"});
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  const RunResult expected_answers = run_with(plain, {"answers", "night.txt", "lines.dat"});
  ASSERT_EQ(expected_answers.exit_status, 0) << expected_answers.err;

  std::string extra = replaced(night, "vtur 1.0 2.0\n", "vtur 1.0 2.0\ncolumns wl tol ew code ...\n");
  extra = replaced(extra, "438.355   0.01    45.2   26.0 ", "438.355   0.01    45.2   26.0  0.98 fit-ok");
  extra = replaced(extra, "522.686   0.005   12.4   22.00", "522.686   0.005   12.4   22.00 1 2 3");
  const std::vector<std::string> variants{
      "\xEF\xBB\xBF" + night,
      // One line more before the rows: the extra columns' line numbers move by one, and nothing else.
      extra,
  };
  for (const std::string& variant : variants) {
    Session s;
    sample(s, variant);
    const RunResult built = run_with(s, {"build", "night.txt", "lines.dat"});
    EXPECT_EQ(built.exit_status, 0) << built.err;
    EXPECT_EQ(built.err, "");
    EXPECT_EQ(built.out, s.path("night.txt") + ": 7 rows built, 0 skipped; deck " + s.path("fort.1") + "\n");
    EXPECT_EQ(s.deck(), plain.deck());
    EXPECT_EQ(s.journal(), plain.journal());
    const RunResult answers = run_with(s, {"answers", "night.txt", "lines.dat"});
    EXPECT_EQ(answers.exit_status, 0);
    EXPECT_EQ(answers.out, expected_answers.out);
    EXPECT_EQ(answers.err, "");
  }

  // Only at the very start: a second line beginning with one is a row of no
  // number, as any other invisible byte would be.
  Session late;
  sample(late, "\n\xEF\xBB\xBF" + night);
  const RunResult refused = run_with(late, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.err.substr(0, late.path("night.txt").size() + 11), late.path("night.txt") + ":2: error: ");
  EXPECT_FALSE(late.has("fort.1"));
}

TEST(TableReading, ExtraColumnsWithoutTheDotsAreRefused) {
  Session s;
  sample(s, "star A\nprof\ncolumns wl tol ... ew code\n438.355 0.01 45.2 26.0 x\n");
  const RunResult refused = run_with(s, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.err, s.path("night.txt") +
                             ":3: error: ... ignores whatever columns follow the named ones, so it comes last\n" +
                             s.path("night.txt") +
                             ":4: error: 5 columns where 4 belong: wavelength, tolerance, equivalent width, "
                             "species code\n" +
                             s.path("night.txt") + ": 2 table errors; nothing written\n");
  EXPECT_EQ(refused.out, "");
}

// The warnings come first, on standard error, and change neither the deck's
// bytes nor the status.
TEST(TableReading, WarningsOfNamesTheDeckCuts) {
  const std::string night = example("night.txt");
  const std::string star = std::string(53, 'a') + "# \xC3\xA9t\xC3\xA9";  // the cut after 56 splits the first e-acute
  const std::string model = "model.dat" + std::string(71, ' ') + "old";   // a session reads model.dat
  std::string warned = replaced(night, "star HD 140283 (sample)", "star " + star);
  warned = replaced(warned, "model model.dat", "model " + model);
  Session s;
  sample(s, warned);
  const std::string place = s.path("night.txt");
  const std::string warnings =
      place +
      ":4: warning: a '#' on a star line is part of the star's name, which takes the rest of the line: every line "
      "header of the deck shows it\n" +
      place + ":4: warning: the star's name has 60 columns; a line header of the deck keeps the first 56: '" +
      std::string(53, 'a') + "# \\xC3'\n" + place +
      ":4: warning: the cut falls inside a UTF-8 character: the line headers get 1 of its 2 bytes\n" + place +
      ":17: warning: the model file's name has 83 columns; a session reads the first 80: 'model.dat" +
      std::string(71, ' ') + "'\n";

  const RunResult built = run_with(s, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(built.exit_status, 0);
  EXPECT_EQ(built.err, warnings);
  EXPECT_EQ(built.out, place + ": 7 rows built, 0 skipped; deck " + s.path("fort.1") + "\n");
  // The line headers hold the name's first 56 bytes as a session writes them.
  const std::string header_star = star.substr(0, 56);
  std::size_t headers = 0;
  for (std::size_t at = s.deck().find(header_star); at != std::string::npos; at = s.deck().find(header_star, at + 1)) {
    EXPECT_EQ(s.deck()[at + 56], '\n');
    ++headers;
  }
  EXPECT_EQ(headers, 7U);

  const RunResult answers = run_with(s, {"answers", "night.txt", "lines.dat"});
  EXPECT_EQ(answers.exit_status, 0);
  EXPECT_EQ(answers.err, warnings);
  EXPECT_EQ(answers.out.substr(0, star.size() + 1), star + "\n");

  // With a table error as well, the warnings still come first.
  s.put("night.txt", warned + "600.0 0.01\n");
  const RunResult refused = run_with(s, {"build", "night.txt", "lines.dat"});
  EXPECT_EQ(refused.exit_status, 3);
  EXPECT_EQ(refused.err, warnings + place +
                             ":18: error: 2 columns where 4 belong: wavelength, tolerance, equivalent width, "
                             "species code\n" +
                             place + ": 1 table error; nothing written\n");
}

// Messages and summaries name the files as they are; the report of a file
// that cannot be opened names it as it was resolved, as a session's does.
TEST(TableReading, PathsThroughOtherDirectoriesAreShownNormalised) {
  Session s;
  sample(s, example("night.txt") + "600.0 0.01 5.0 26.00\n");
  ASSERT_EQ(::mkdir(s.path("sub").c_str(), 0755), 0);
  const std::string table = "sub/..//./night.txt";
  const std::string list = "./sub/../lines.dat";

  const RunResult missing = run_with(s, {"build", table, list});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, s.path("night.txt") + ":18: error: no record of code 26.00 within 0.01 of 600.0 in " +
                             s.path("lines.dat") + "; nearest of that code: record 12 at 532.4179 nm below\n" +
                             s.path("night.txt") +
                             ": 1 row not found; nothing written (--skip-missing builds the deck without them)\n");

  const RunResult dry = run_with(s, {"find", "--table", table, list});
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_NE(dry.out.find("\n" + s.path("night.txt") + ": 8 lines, 7 found"), std::string::npos) << dry.out;

  const RunResult checked = run_with(s, {"check", list});
  EXPECT_EQ(checked.exit_status, 0);
  EXPECT_EQ(checked.out.substr(0, s.path("lines.dat").size() + 2), s.path("lines.dat") + ": ");

  const RunResult no_table = run_with(s, {"build", "sub/../none.txt", list});
  EXPECT_EQ(no_table.exit_status, 29);
  EXPECT_EQ(no_table.err, os_reason(ENOENT) + severe(29, "file not found, unit 11, file " + s.path("sub/../none.txt")));
}

}  // namespace
}  // namespace e2e
