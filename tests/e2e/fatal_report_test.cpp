// Every way a run can fail from the outside: the report on standard error,
// the exit status, and what the files hold afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/support/console.h"
#include "e2e/support/session.h"
#include "e2e/support/unprivileged.h"

namespace e2e {
namespace {

const std::string kStar = "HD 84937";

void expect_failure(const RunResult& result, int status, const std::string& report) {
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, status);
  EXPECT_EQ(result.err, report);
}

TEST(FatalReport, ExistingDeckStopsBeforeTheFirstQuestion) {
  Session s;
  s.line_list({fe1_438()});
  s.put("fort.1", "an older deck\n");

  const RunResult result = s.run(script({kStar}));

  expect_failure(result, 10,
                 os_reason(EEXIST) + severe(10, "cannot overwrite existing file, unit 1, file " + s.path("fort.1")));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(s.deck(), "an older deck\n");
  EXPECT_FALSE(s.has("inplines.dat"));  // created on the way, and gone again while still empty
}

// The empty deck the failed run created is gone, so the next run is not
// stopped by it and the first cause stays the one the user saw.
TEST(FatalReport, MissingLineListLeavesNoDeckToStopTheNextRun) {
  Session s;
  const std::string old_journal = lines({card80("PROF")});
  s.put("inplines.dat", old_journal);

  const RunResult first = s.run(script({kStar}));

  expect_failure(first, 29, os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + s.path("fort.10")));
  EXPECT_EQ(first.out, "");
  EXPECT_FALSE(s.has("fort.1"));
  EXPECT_EQ(s.journal(), old_journal);

  s.line_list({fe1_438()});
  const RunResult second = s.run(script({kStar, "0", "0", "0", "0", "0", "1"}));
  expect_clean_end(second);
  EXPECT_EQ(s.deck(), lines({card80("END"), card80("STOP")}));
}

TEST(FatalReport, EnvironmentNamesTheDeckAndTheLineList) {
  Session s;
  TempDir elsewhere;
  write_file(elsewhere.file("lines.txt"), lines({line_list_record(fe1_438())}));
  s.env["FORT10"] = elsewhere.file("lines.txt");
  s.env["FORT1"] = "deck.txt";

  const RunResult result = s.run(script({kStar, "0", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "0",
                                         "1"}));

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const DeckLine fe1 = matched(fe1_438(), fe1_nelion);
  EXPECT_EQ(s.get("deck.txt"), lines({card80("PROF"), line_header(12.5f, 438.35f, kStar), record_a(fe1),
                                      record_b(fe1), card80("END"), card80("STOP")}));
  EXPECT_FALSE(file_exists(s.path("fort.1")));
  EXPECT_FALSE(file_exists(s.path("fort.10")));

  // Messages show the names the environment gave, made absolute.
  const RunResult again = s.run(script({kStar}));
  expect_failure(again, 10,
                 os_reason(EEXIST) + severe(10, "cannot overwrite existing file, unit 1, file " + s.path("deck.txt")));
}

TEST(FatalReport, LineListNamedByTheEnvironmentMustExistAndNotBeBlank) {
  struct Case {
    const char* name;
    std::string value;
    int status;
    std::string report;
  };
  const std::string missing = "/nonexistent-ewdeck-dir/lines.txt";
  const Case cases[] = {
      {"missing", missing, 29, os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + missing)},
      {"blank", "   ", 43, severe(43, "file name specification error, unit 10, file \"Unknown\"")},
      {"empty", "", 43, severe(43, "file name specification error, unit 10, file \"Unknown\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});  // present, but the variable wins
    s.env["FORT10"] = c.value;

    const RunResult result = s.run(script({kStar}));

    expect_failure(result, c.status, c.report);
    EXPECT_FALSE(s.has("fort.1"));
  }
}

TEST(FatalReport, ModelFileThatCannotBeOpened) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
    std::string report_path;  // empty: the blank-name report
  };
  const Case cases[] = {
      {"empty answer", "", 43, ""},
      {"blank answer", "      ", 43, ""},
      {"missing", "nope.dat", 29, "nope.dat"},
      {"missing under home", "~/nope.dat", 29, "home/nope.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    s.env["HOME"] = s.path("home");
    std::filesystem::create_directory(s.path("home"));

    const RunResult result = s.run(script({kStar, "0", "0", "0", "0", "1", c.answer}));

    if (c.report_path.empty()) {
      expect_failure(result, 43, severe(43, "file name specification error, unit 3, file \"Unknown\""));
    } else {
      expect_failure(result, 29,
                     os_reason(ENOENT) + severe(29, "file not found, unit 3, file " + s.path(c.report_path)));
    }
    EXPECT_EQ(s.deck(), lines({card80("END")}));
    using namespace prompt;
    EXPECT_EQ(result.out, shown({star, vtur, prof, aver, curv, end_of_data, model}));
  }
}

TEST(FatalReport, EndOfConsoleInputAtAQuestion) {
  using namespace prompt;
  struct Case {
    const char* name;
    ConsoleInput input;
    std::string answers;
    std::string shown_before;
  };
  const Case cases[] = {
      {"no input device", ConsoleInput::dev_null, "", shown({star})},
      {"empty answer file", ConsoleInput::script, "", shown({star})},
      {"at VTUR", ConsoleInput::script, script({kStar}), shown({star, vtur})},
      {"blank lines only", ConsoleInput::script, script({kStar, "", "   "}), shown({star, vtur})},
      {"at the velocities", ConsoleInput::script, script({kStar, "1", "2"}),
       shown({star, vtur, velocity_count, velocities})},
      {"at the CURV grid", ConsoleInput::script, script({kStar, "0", "0", "0", "1", "5"}),
       shown({star, vtur, prof, aver, curv, curv_grid})},
      {"at the model name", ConsoleInput::script, script({kStar, "0", "0", "0", "0", "1"}),
       shown({star, vtur, prof, aver, curv, end_of_data, model})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    RunOptions options;
    options.input = c.input;
    options.script = c.answers;

    const RunResult result = s.run(options);

    expect_failure(result, 24, severe(24, "end-of-file during read, unit -3, file " + result.console_input_path()));
    EXPECT_EQ(result.out, c.shown_before);
  }
}

TEST(FatalReport, AnswerThatIsNotANumber) {
  struct Case {
    std::string answer;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"yes", 59, "list-directed I/O syntax error"},   {"1y", 59, "list-directed I/O syntax error"},
      {"*1", 59, "list-directed I/O syntax error"},    {"no", 64, "input conversion error"},
      {"t", 64, "input conversion error"},             {"F", 64, "input conversion error"},
      {"'1'", 64, "input conversion error"},           {"2147483648", 64, "input conversion error"},
      {"-2147483649", 64, "input conversion error"},   {"1+2", 64, "input conversion error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Session s;
    s.line_list({fe1_438()});

    const RunResult result = s.run(script({kStar, c.answer, "0", "0", "0", "0", "1"}));

    expect_failure(result, c.status,
                   severe(c.status, c.message + ", unit -3, file " + result.console_input_path()));
    EXPECT_EQ(result.out, shown({prompt::star, prompt::vtur}));
    EXPECT_FALSE(s.has("fort.1"));
  }
}

// A count the velocity list cannot hold is refused before a velocity is
// asked: above 3 the deck would announce values it does not carry, below 0
// a negative count would reach the deck.
TEST(FatalReport, VelocityCountOutsideZeroToThree) {
  for (const std::string count : {"4", "-1", "2147483647", "-2147483648"}) {
    SCOPED_TRACE(count);
    Session s;
    s.line_list({fe1_438()});

    const RunResult result = s.run(script({kStar, "1", count, "1 2 3 4", "0", "0", "0", "0", "0", "0", "1"}));

    expect_failure(result, 65,
                   severe(65, "number of microturbulence velocities outside 0 to 3 (NMAX=3), unit -3, file " +
                                  result.console_input_path()));
    EXPECT_EQ(s.deck(), lines({card80("VTUR")}));
    EXPECT_EQ(result.out, shown({prompt::star, prompt::vtur, prompt::velocity_count}));
  }
}

TEST(FatalReport, LineListRecordWithABadNumber) {
  Session s;
  std::string bad = line_list_record(fe2_492());
  bad.replace(11, 7, "  -1.x2");  // GFLOG, columns 12-18
  s.put("fort.10", lines({bad, line_list_record(fe1_438())}));

  const RunResult result = s.run(script({kStar, "0", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "0",
                                         "1"}));

  expect_failure(result, 64, severe(64, "input conversion error, unit 10, file " + s.path("fort.10")));
  EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(12.5f, 438.35f, kStar)}));
  std::vector<std::string> journal{card80("PROF")};
  append(journal, journal_fragment(438.35f, 0.01f, 12.5f));
  EXPECT_EQ(s.journal(), lines(journal));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, prof, line, wavelength, tolerance, width, code}));
}

TEST(FatalReport, LineListLockedByAnotherProcess) {
  Session s;
  s.line_list({fe1_438()});
  const WriteLockHolder holder(s.path("fort.10"));

  const RunResult result = s.run(script({kStar}));

  const std::string message =
      severe(269, "Another process has this file locked for shared/exclusive use, unit 10, file " + s.path("fort.10"));
  // POSIX lets a refused lock report either reason; Linux gives EAGAIN.
  if (result.err != os_reason(EACCES) + message) {
    EXPECT_EQ(result.err, os_reason(EAGAIN) + message);
  }
  EXPECT_EQ(result.exit_status, 269 & 0xff);
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(s.has("fort.1"));
}

TEST(FatalReport, JournalOnAFullDevice) {
  Session s;
  s.line_list({fe1_438()});
  ASSERT_EQ(symlink("/dev/full", s.path("inplines.dat").c_str()), 0);

  const RunResult result = s.run(script({kStar, "0", "1", "0", "0", "0", "0", "0", "1"}));

  expect_failure(result, 38,
                 os_reason(ENOSPC) + severe(38, "error during write, unit 2, file " + s.path("inplines.dat")));
  EXPECT_EQ(s.deck(), lines({card80("PROF")}));
  EXPECT_EQ(result.out, shown({prompt::star, prompt::vtur, prompt::prof}));
}

TEST(FatalReport, WriteProtectedJournalIsReplayedButNotWritten) {
  Session s;
  s.line_list({fe1_438()});
  const JournalLine old = journalled(438.35f, 0.01f, 12.5f, matched(fe1_438(), fe1_nelion));
  s.journal(journal_entry(old));
  ASSERT_EQ(chmod(s.path("inplines.dat").c_str(), 0444), 0);
  RunOptions options;
  options.env = s.env;
  options.script = script({kStar, "1", "0", "", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "0", "1"});
  const UnprivilegedRun unprivileged(s.dir.path());
  if (!unprivileged.cannot_run().empty()) GTEST_SKIP() << unprivileged.cannot_run();
  unprivileged.apply(options);

  const RunResult result = s.run(options);

  expect_failure(result, 47, severe(47, "write to READONLY file, unit 2, file " + s.path("inplines.dat")));
  const DeckLine back = replayed(old);
  EXPECT_EQ(s.deck(), lines({card80("VTUR"), "    0", line_header(12.5f, 438.35f, kStar), record_a(back),
                             record_b(back)}));
  EXPECT_EQ(s.journal(), lines(journal_entry(old)));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, velocity_count, velocities, existing_journal, line}));
}

}  // namespace
}  // namespace e2e
