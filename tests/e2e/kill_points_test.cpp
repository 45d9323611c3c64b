// A run killed, or interrupted, at any of its writes, truncations, renames
// and links: the sample session and the sample build, each stopped in turn
// just before the n-th such call on a file of its directory, by SIGKILL (no
// handler runs) and by SIGINT and SIGTERM (the run's own handler does). What
// the directory then holds is one of the states the promise allows: the
// journal the old one or a prefix of the whole run's journal ending at a
// line feed; a build's deck absent or whole, a session's a prefix of its
// whole deck; every copy of the journal a whole earlier journal.
//
// By default SIGKILL meets every point and the other signals every third;
// EWDECK_KILL_POINTS=all gives every signal (SIGHUP too) every point.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/support/faults.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

const std::string kExamples = std::string(EWDECK_SOURCE_DIR) + "/examples";

bool every_point() {
  const char* const points = std::getenv("EWDECK_KILL_POINTS");
  return points != nullptr && std::string(points) == "all";
}

struct Kind {
  const char* name;
  bool build;
};
constexpr Kind kinds[] = {{"session", false}, {"build", true}};

// A directory as the sample leaves it, with the journal of an earlier run.
void prepare(Session& s, const std::string& old_journal) {
  s.env["FORT10"] = kExamples + "/lines.dat";
  s.put("model.dat", read_file(kExamples + "/model.dat"));
  s.put("night.txt", read_file(kExamples + "/night.txt"));
  if (!old_journal.empty()) s.put("inplines.dat", old_journal);
}

RunResult run(const Session& s, const Kind& kind, std::map<std::string, std::string> env) {
  RunOptions options;
  options.env = std::move(env);
  if (kind.build) {
    options.arguments = {"build", "night.txt"};
  } else {
    options.script = read_file(kExamples + "/session.txt");
  }
  return s.run(options);
}

// The deck and the journal of a whole run, from a directory holding `old_journal`.
struct Whole {
  std::string deck;
  std::string journal;
};
Whole whole_run(const Kind& kind, const std::string& old_journal) {
  Session s;
  prepare(s, old_journal);
  const RunResult result = run(s, kind, s.env);
  EXPECT_TRUE(result.exited && result.exit_status == 0) << kind.name << ": " << result.err;
  return {s.deck(), s.journal()};
}

bool prefix_at_line_end(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && (part.empty() || part.back() == '\n');
}

// What the directory holds is a state the promise allows.
void expect_allowed_state(const Session& s, const Kind& kind, const Whole& whole, const std::string& old_journal) {
  static const std::regex numbered_copy(R"(inplines\.dat\.~[0-9]+~)");
  EXPECT_TRUE(s.has("inplines.dat")) << "the journal is never without its name";
  for (const auto& [name, bytes] : s.files()) {
    if (name == "inplines.dat") {
      EXPECT_TRUE(bytes == old_journal || prefix_at_line_end(bytes, whole.journal)) << "journal:\n" << bytes;
    } else if (name == "fort.1") {
      if (kind.build) {
        EXPECT_EQ(bytes, whole.deck) << "a build's deck is whole";
      } else {
        EXPECT_EQ(whole.deck.compare(0, bytes.size(), bytes), 0) << "deck:\n" << bytes;
      }
    } else if (name == "inplines.dat~" || std::regex_match(name, numbered_copy)) {
      EXPECT_EQ(bytes, old_journal) << name << " is a whole earlier journal";
    }
  }
}

TEST(KillPoints, EveryStateLeftIsOneThePromiseAllows) {
  std::vector<int> signals{SIGKILL, SIGINT, SIGTERM};
  if (every_point()) signals.push_back(SIGHUP);
  constexpr const char* calls[] = {"write", "truncate", "rename", "link"};
  // Each kind starts from the other's journal, so that old and new differ.
  const Whole session_alone = whole_run(kinds[0], "");
  const Whole build_alone = whole_run(kinds[1], "");
  ASSERT_NE(session_alone.journal, build_alone.journal);
  int runs = 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string old_journal = kind.build ? session_alone.journal : build_alone.journal;
    const Whole whole = whole_run(kind, old_journal);
    for (const int signal : signals) {
      const int stride = signal == SIGKILL || every_point() ? 1 : 3;
      for (const char* call : calls) {
        // Until the n-th call is one the run does not make: it then ends whole.
        for (int n = 1;; n += stride) {
          SCOPED_TRACE(std::string(call) + " " + std::to_string(n) + ", signal " + std::to_string(signal));
          Session s;
          prepare(s, old_journal);
          std::map<std::string, std::string> env = s.env;
          inject(env, SignalAt{call, s.dir.path() + "/*", n, signal});
          const RunResult result = run(s, kind, env);
          ++runs;
          expect_allowed_state(s, kind, whole, old_journal);
          if (result.exited) {
            EXPECT_EQ(result.exit_status, 0) << result.err;
            EXPECT_EQ(s.deck(), whole.deck);
            EXPECT_EQ(s.journal(), whole.journal);
            break;
          }
          EXPECT_EQ(result.signal, signal);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
  // The points must be reached: a library that raised nothing would pass.
  EXPECT_GT(runs, 200);
}

}  // namespace
}  // namespace e2e
