// Every way a run can fail from the outside: the report on standard error,
// the exit status, and what the files hold afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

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

  const RunResult result =
      s.run(script({kStar, "0", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "0", "1"}));

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const DeckLine fe1 = matched(fe1_438(), fe1_nelion);
  EXPECT_EQ(s.get("deck.txt"), lines({card80("PROF"), line_header(12.5f, 438.35f, kStar), record_a(fe1), record_b(fe1),
                                      card80("END"), card80("STOP")}));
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
      {"yes", 59, "list-directed I/O syntax error"}, {"1y", 59, "list-directed I/O syntax error"},
      {"*1", 59, "list-directed I/O syntax error"},  {"no", 64, "input conversion error"},
      {"t", 64, "input conversion error"},           {"F", 64, "input conversion error"},
      {"'1'", 64, "input conversion error"},         {"2147483648", 64, "input conversion error"},
      {"-2147483649", 64, "input conversion error"}, {"1+2", 64, "input conversion error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Session s;
    s.line_list({fe1_438()});

    const RunResult result = s.run(script({kStar, c.answer, "0", "0", "0", "0", "1"}));

    expect_failure(result, c.status, severe(c.status, c.message + ", unit -3, file " + result.console_input_path()));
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

  const RunResult result =
      s.run(script({kStar, "0", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "0", "1"}));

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

// Two runs with different decks in one directory would share the journal and
// cut each other's lines: the second stops at once, before it creates its
// deck, and leaves the first one's journal alone; the first goes on.
TEST(FatalReport, JournalHeldByARunStillGoing) {
  Session s;
  s.line_list({fe1_438()});
  const std::string answers = script({kStar, "0", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "0", "1"});
  RunOptions first_options;
  first_options.env = s.env;
  first_options.env["FORT1"] = "first.deck";
  StartedRun first(s.dir.path(), first_options);
  ASSERT_TRUE(first.wait_for_output(std::string(prompt::star)));

  RunOptions second_options;
  second_options.env = s.env;
  second_options.env["FORT1"] = "second.deck";
  second_options.script = answers;
  const RunResult second = s.run(second_options);

  expect_failure(second, 269 & 0xff,
                 os_reason(EWOULDBLOCK) +
                     severe(269, "Another process has this file locked for shared/exclusive use, unit 2, file " +
                                     s.path("inplines.dat")));
  EXPECT_EQ(second.out, "");
  EXPECT_FALSE(s.has("second.deck"));
  EXPECT_TRUE(s.has("inplines.dat"));  // the first run's, empty still, and not the second's to remove

  first.type(answers);
  const RunResult done = first.finish();
  expect_clean_end(done);
  const DeckLine fe1 = matched(fe1_438(), fe1_nelion);
  std::vector<std::string> journal{card80("PROF")};
  append(journal, journal_entry(journalled(438.35f, 0.01f, 12.5f, fe1)));
  EXPECT_EQ(s.journal(), lines(journal));

  // The lock ends with the run that held it.
  const RunResult again = s.run(second_options);
  expect_clean_end(again);
  EXPECT_EQ(s.get("second.deck"), s.get("first.deck"));
}

// What a failed run leaves of the deck and the journal: a file it created
// goes while it is still empty; a file that was there before, or that holds
// a record, stays as it is.
TEST(FatalReport, EmptyFilesTheRunCreatedAreRemoved) {
  const std::string old_journal = lines({card80("PROF")});
  struct Case {
    const char* name;
    std::optional<std::string> journal_before;  // none: no journal
    bool with_line_list;
    std::string answers;
    int status;
    std::optional<std::string> deck_after;
    std::optional<std::string> journal_after;
  };
  const Case cases[] = {
      {"no line list, no journal", std::nullopt, false, script({kStar}), 29, std::nullopt, std::nullopt},
      {"no line list, empty journal", "", false, script({kStar}), 29, std::nullopt, ""},
      {"no line list, journal with records", old_journal, false, script({kStar}), 29, std::nullopt, old_journal},
      {"bad first answer, no journal", std::nullopt, true, script({kStar, "yes"}), 59, std::nullopt, std::nullopt},
      {"bad answer, both hold records", std::nullopt, true, script({kStar, "0", "1", "yes"}), 59,
       lines({card80("PROF")}), lines({card80("PROF")})},
      {"bad answer, deck holds a record", old_journal, true, script({kStar, "1", "x"}), 59, lines({card80("VTUR")}),
       old_journal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    if (c.with_line_list) s.line_list({fe1_438()});
    if (c.journal_before) s.put("inplines.dat", *c.journal_before);

    const RunResult result = s.run(c.answers);

    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_EQ(s.has("fort.1"), c.deck_after.has_value());
    if (c.deck_after && s.has("fort.1")) {
      EXPECT_EQ(s.deck(), *c.deck_after);
    }
    EXPECT_EQ(s.has("inplines.dat"), c.journal_after.has_value());
    if (c.journal_after && s.has("inplines.dat")) {
      EXPECT_EQ(s.journal(), *c.journal_after);
    }
  }
}

// Interrupted, terminated or hung up at a question: the empty files the run
// created go, and the run ends by that same signal, as the shell expects.
TEST(FatalReport, SignalAtAQuestion) {
  struct Case {
    const char* name;
    bool journal_before;  // an empty journal was there: not the run's to remove
    std::string answers;  // typed before the signal
    std::string waiting_for;
    bool records_written;
  };
  const Case cases[] = {
      {"first question", false, "", std::string(prompt::star), false},
      {"first question, journal there", true, "", std::string(prompt::star), false},
      {"after a card", false, script({kStar, "0", "1"}), std::string(prompt::line), true},
  };
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal_number));
      Session s;
      s.line_list({fe1_438()});
      if (c.journal_before) s.put("inplines.dat", "");
      const auto run = s.start();
      run->type(c.answers);
      ASSERT_TRUE(run->wait_for_output(c.waiting_for));

      run->signal(signal_number);
      const RunResult result = run->finish();

      EXPECT_FALSE(result.exited);
      EXPECT_EQ(result.signal, signal_number);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(s.has("fort.1"), c.records_written);
      EXPECT_EQ(s.has("inplines.dat"), c.records_written || c.journal_before);
      if (c.records_written) {
        EXPECT_EQ(s.deck(), lines({card80("PROF")}));
        EXPECT_EQ(s.journal(), lines({card80("PROF")}));
      }
    }
  }
}

// A device keeps no journal: refused when the journal is opened, before the
// deck is created or a question asked. (A full disk under a regular journal
// is error 38 with its reason: injected_faults_test.)
TEST(FatalReport, JournalOnAFullDeviceIsRefusedAtTheStart) {
  Session s;
  s.line_list({fe1_438()});
  ASSERT_EQ(symlink("/dev/full", s.path("inplines.dat").c_str()), 0);

  const RunResult result = s.run(script({kStar, "0", "1", "0", "0", "0", "0", "0", "1"}));

  expect_failure(result, 30, os_reason(ESPIPE) + severe(30, "open failure, unit 2, file " + s.path("inplines.dat")));
  EXPECT_FALSE(s.has("fort.1"));
  EXPECT_EQ(result.out, "");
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
  EXPECT_EQ(s.deck(),
            lines({card80("VTUR"), "    0", line_header(12.5f, 438.35f, kStar), record_a(back), record_b(back)}));
  EXPECT_EQ(s.journal(), lines(journal_entry(old)));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, velocity_count, velocities, existing_journal, line}));
}

}  // namespace
}  // namespace e2e
