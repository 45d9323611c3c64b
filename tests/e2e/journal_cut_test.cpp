// A session that starts its journal afresh over an older one, killed at each
// write and each truncation of the journal: whatever moment the run dies,
// the journal is the old one or whole records from the start of the new, and
// the copy of the old journal, when there is one, is whole. Never the new
// first record followed by what is left of the old.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"
#include "e2e/support/two_line_session.h"

namespace e2e {
namespace {

// Records of the length the new ones have, so that a first record written
// over the old one's place would leave the rest of the old readable.
const std::vector<std::string> kOldJournal{card80("AVER"), card80("CURV"), card80("AVER"), card80("CURV")};

TEST(JournalCut, KilledAtEachWriteAndCutOfTheJournal) {
  const std::vector<std::string> journal = two_line::journal_records();
  struct Call {
    const char* name;
    std::size_t count;  // how many the plain session makes on the journal
  };
  const Call calls[] = {{"write", journal.size()}, {"truncate", 1}};
  for (const Call& call : calls) {
    for (std::size_t n = 1; n <= call.count; ++n) {
      SCOPED_TRACE(std::string(call.name) + " " + std::to_string(n));
      Session s;
      two_line::prepare(s);
      s.journal(kOldJournal);
      RunOptions options;
      options.env = s.env;
      inject_kill(options.env, Fault{call.name, s.path("inplines.dat"), static_cast<int>(n), 0});
      options.script = two_line::answers();

      const RunResult result = s.run(options);

      EXPECT_FALSE(result.exited);
      EXPECT_EQ(result.signal, SIGKILL);
      const std::string left = s.journal();
      EXPECT_TRUE(left == lines(kOldJournal) || two_line::whole_records_from_start(left, journal)) << left;
      if (s.has("inplines.dat~")) {
        EXPECT_EQ(s.get("inplines.dat~"), lines(kOldJournal));
      }
    }
  }
}

}  // namespace
}  // namespace e2e
