// The session's lock on its journal must hold the file that has the name:
// another run (a build) may rename its new journal over inplines.dat between
// the session's open and its lock. Lines written to the file that lost its
// name would be lost with it.
#include <gtest/gtest.h>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"
#include "e2e/support/two_line_session.h"

namespace e2e {
namespace {

TEST(JournalLock, AJournalRenamedOverTheNameBeforeTheLockIsOpenedAgain) {
  const std::string replaced = lines({card80("AVER"), card80("CURV")});
  const std::string replacing = lines({card80("CURV"), card80("AVER"), card80("CURV")});
  Session s;
  two_line::prepare(s);
  s.put("inplines.dat", replaced);
  s.put("inplines.new", replacing);
  RunOptions options;
  options.env = s.env;
  inject_rename(options.env, Fault{"lock", s.path("inplines.dat"), 1, 0}, s.path("inplines.new"));
  options.script = two_line::answers();

  const RunResult result = s.run(options);

  expect_clean_end(result);
  EXPECT_FALSE(s.has("inplines.new"));  // the rename did happen
  EXPECT_EQ(s.journal(), lines(two_line::journal_records()));
  EXPECT_EQ(s.get("inplines.dat~"), replacing);
  EXPECT_EQ(s.deck(), lines(two_line::deck_records()));
}

}  // namespace
}  // namespace e2e
