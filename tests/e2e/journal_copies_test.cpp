// The copies of the journal never destroy lines: a session that cuts the
// journal and a build that replaces it keep it under the same rule, the
// first copy as inplines.dat~, every later one as inplines.dat.~N~ after the
// highest number there, and a copy that holds other bytes is never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

RunResult run_with(const Session& s, std::vector<std::string> arguments, const std::string& script = "",
                   const std::optional<Fault>& fault = std::nullopt) {
  RunOptions options;
  options.env = s.env;
  if (fault) inject(options.env, *fault);
  options.arguments = std::move(arguments);
  options.script = script;
  return s.run(options);
}

// The bundled sample's line list, model and night, and two nights of fewer
// rows, so that every table leads to a journal of its own.
void sample(Session& s) {
  for (const char* name : {"lines.dat", "model.dat", "night.txt"}) {
    s.put(name, read_file(std::string(EWDECK_SOURCE_DIR) + "/examples/" + name));
  }
  const std::string night = s.get("night.txt");
  const auto without = [&](const std::string& row) {
    const std::size_t at = night.find(row);
    return night.substr(0, at) + night.substr(night.find('\n', at) + 1);
  };
  s.put("typed.txt", without("517.268"));
  s.put("other.txt", without("498.17"));
  s.env["FORT10"] = "lines.dat";
}

// A person's session, answered as the table's script says; its deck is
// moved aside, as a build never writes over a deck.
std::string typed_session(const Session& s, const std::string& table) {
  const RunResult answers = run_with(s, {"answers", table, "lines.dat"});
  EXPECT_EQ(answers.exit_status, 0) << answers.err;
  const RunResult session = run_with(s, {}, answers.out);
  EXPECT_EQ(session.exit_status, 0) << session.err;
  EXPECT_EQ(::rename(s.path("fort.1").c_str(), s.path(table + ".deck").c_str()), 0);
  return s.journal();
}

// What a build says, the copy it names (if any) included.
std::string summary(const Session& s, const std::string& table, std::size_t rows, const std::string& deck,
                    const std::string& copy) {
  return s.path(table) + ": " + std::to_string(rows) + " rows built, 0 skipped; deck " + s.path(deck) +
         (copy.empty() ? "" : "; previous journal kept as " + s.path(copy)) + "\n";
}

std::map<std::string, std::string> journal_and_copies(const Session& s) {
  std::map<std::string, std::string> found;
  for (const auto& [name, bytes] : s.files()) {
    if (name.starts_with("inplines.dat")) found[name] = bytes;
  }
  return found;
}

// A typed journal, then two builds of other nights: the typed lines are still
// in a copy, and each build's journal in the next one.
TEST(JournalCopies, TwoBuildsKeepTheTypedJournal) {
  Session s;
  sample(s);
  const std::string typed = typed_session(s, "typed.txt");

  const RunResult a = run_with(s, {"build", "-o", "a.deck", "night.txt"});
  ASSERT_EQ(a.exit_status, 0) << a.err;
  EXPECT_EQ(a.out, summary(s, "night.txt", 7, "a.deck", "inplines.dat~"));
  const std::string journal_a = s.journal();
  EXPECT_NE(journal_a, typed);

  const RunResult b = run_with(s, {"build", "-o", "b.deck", "other.txt"});
  ASSERT_EQ(b.exit_status, 0) << b.err;
  EXPECT_EQ(b.out, summary(s, "other.txt", 6, "b.deck", "inplines.dat.~1~"));
  const std::string journal_b = s.journal();
  EXPECT_EQ(journal_and_copies(s), (std::map<std::string, std::string>{
                                       {"inplines.dat", journal_b},
                                       {"inplines.dat~", typed},
                                       {"inplines.dat.~1~", journal_a},
                                   }));

  // The same night again writes the same journal: nothing to keep.
  const RunResult again = run_with(s, {"build", "-o", "c.deck", "other.txt"});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.out, summary(s, "other.txt", 6, "c.deck", ""));

  // A journal brought back from its newest copy is that copy already: it is
  // named, and no other is made.
  s.put("inplines.dat", journal_a);
  const RunResult restored = run_with(s, {"build", "-o", "d.deck", "other.txt"});
  ASSERT_EQ(restored.exit_status, 0) << restored.err;
  EXPECT_EQ(restored.out, summary(s, "other.txt", 6, "d.deck", "inplines.dat.~1~"));
  EXPECT_EQ(journal_and_copies(s), (std::map<std::string, std::string>{
                                       {"inplines.dat", journal_b},
                                       {"inplines.dat~", typed},
                                       {"inplines.dat.~1~", journal_a},
                                   }));
}

// A session between two builds keeps the first build's journal, and the
// second build keeps the session's: every journal is in a copy.
TEST(JournalCopies, ASessionBetweenBuildsKeepsUnderTheSameRule) {
  Session s;
  sample(s);
  const std::string typed = typed_session(s, "typed.txt");
  ASSERT_EQ(run_with(s, {"build", "-o", "a.deck", "night.txt"}).exit_status, 0);
  const std::string journal_a = s.journal();

  const std::string between = typed_session(s, "other.txt");

  const RunResult b = run_with(s, {"build", "-o", "b.deck", "night.txt"});
  ASSERT_EQ(b.exit_status, 0) << b.err;
  EXPECT_EQ(b.out, summary(s, "night.txt", 7, "b.deck", "inplines.dat.~2~"));
  EXPECT_EQ(journal_and_copies(s), (std::map<std::string, std::string>{
                                       {"inplines.dat", journal_a},
                                       {"inplines.dat~", typed},
                                       {"inplines.dat.~1~", journal_a},
                                       {"inplines.dat.~2~", between},
                                   }));
}

// Numbers follow the highest there; gaps, and names that only look like
// copies, are left as they are.
TEST(JournalCopies, NumbersFollowTheHighestCopy) {
  Session s;
  sample(s);
  s.put("inplines.dat", "AVER\n");
  const std::map<std::string, std::string> others{{"inplines.dat~", "a\n"},
                                                  {"inplines.dat.~3~", "b\n"},
                                                  {"inplines.dat.~10~", "c\n"},
                                                  {"inplines.dat.~04~", "d\n"},
                                                  {"inplines.dat.~11~.bak", "e\n"}};
  for (const auto& [name, bytes] : others) s.put(name, bytes);

  const RunResult build = run_with(s, {"build", "night.txt"});
  ASSERT_EQ(build.exit_status, 0) << build.err;
  EXPECT_EQ(build.out, summary(s, "night.txt", 7, "fort.1", "inplines.dat.~11~"));
  const std::string built = s.journal();
  ASSERT_EQ(::rename(s.path("fort.1").c_str(), s.path("built.deck").c_str()), 0);

  const std::string session = typed_session(s, "typed.txt");

  std::map<std::string, std::string> expected = others;
  expected["inplines.dat"] = session;
  expected["inplines.dat.~11~"] = "AVER\n";
  expected["inplines.dat.~12~"] = built;
  EXPECT_EQ(journal_and_copies(s), expected);
}

// A journal that is also a set-user-ID or set-group-ID program: whatever a
// run writes anew from it (the session's copy, the build's journal) has its
// permission bits only, so that one who runs ewdeck in another's directory
// never makes a program that runs as them.
TEST(JournalCopies, WhatIsWrittenFromTheJournalHasItsPermissionBitsOnly) {
  for (const mode_t mode : {mode_t{04755}, mode_t{02755}}) {
    SCOPED_TRACE(mode);
    const auto mode_of = [](const std::string& path) {
      struct stat info {};
      EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
      return info.st_mode & 07777;
    };
    Session s;
    sample(s);
    s.put("inplines.dat", "AVER\n");
    ASSERT_EQ(::chmod(s.path("inplines.dat").c_str(), mode), 0);

    const RunResult answers = run_with(s, {"answers", "typed.txt", "lines.dat"});
    ASSERT_EQ(run_with(s, {}, answers.out).exit_status, 0);
    EXPECT_EQ(s.get("inplines.dat~"), "AVER\n");
    EXPECT_EQ(mode_of(s.path("inplines.dat~")), 0755u);

    ASSERT_EQ(::chmod(s.path("inplines.dat").c_str(), mode), 0);
    ASSERT_EQ(::rename(s.path("fort.1").c_str(), s.path("typed.deck").c_str()), 0);
    ASSERT_EQ(run_with(s, {"build", "night.txt"}).exit_status, 0);
    EXPECT_EQ(mode_of(s.path("inplines.dat")), 0755u);
  }
}

// Where the file system gives no second names, the copy is renamed into a
// name that is free instead; where a link is refused otherwise, the run stops
// with the copy named and the journal and the older copies as they were.
TEST(JournalCopies, ACopyThatCannotBeLinked) {
  struct Case {
    const char* name;
    bool build;
    int error;
    int status;  // 0: the copy is made all the same
  };
  constexpr Case cases[] = {
      {"a session, no second names", false, EPERM, 0},
      {"a build, no second names", true, EPERM, 0},
      {"a session, no room", false, ENOSPC, 38},
      // A build whose second name for the old journal is refused copies it instead.
      {"a build, no room", true, ENOSPC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    sample(s);
    s.put("inplines.dat", "AVER\n");
    s.put("inplines.dat~", "older\n");
    // A session links its finished copy to the copy's name; a build gives
    // the old journal a second name beside it first, renamed to the copy's
    // name as its last step.
    const Fault refused{"link", s.path(c.build ? ".inplines.dat.~1~.build-*" : "inplines.dat.~1~"), 1, c.error};
    const RunResult answers = run_with(s, {"answers", "typed.txt", "lines.dat"});
    ASSERT_EQ(answers.exit_status, 0);
    const RunResult result =
        c.build ? run_with(s, {"build", "night.txt"}, "", refused) : run_with(s, {}, answers.out, refused);

    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_EQ(s.get("inplines.dat~"), "older\n");
    if (c.status == 0) {
      EXPECT_EQ(s.get("inplines.dat.~1~"), "AVER\n");
      EXPECT_EQ(journal_and_copies(s).size(), 3U);  // no temporary stays
      continue;
    }
    EXPECT_EQ(result.err,
              os_reason(c.error) + severe(38, "error during write, unit 2, file " + s.path("inplines.dat.~1~")));
    EXPECT_EQ(s.journal(), "AVER\n");
    EXPECT_EQ(journal_and_copies(s).size(), 2U);
  }
}

}  // namespace
}  // namespace e2e
