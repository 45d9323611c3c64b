// A session under a small limit on its address space (`ulimit -v`) on a list
// large enough to be searched by several threads: a thread or a read block
// that cannot be had means fewer threads, down to reading on the session's
// own thread, never a failed run. The deck and the journal are those of the
// run without a limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/sanitizers.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

TEST(MemoryLimits, ASessionUnderASmallAddressSpaceFindsItsLines) {
  if (sanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  // About 50 MB of records of another code, the two lines searched for at the end.
  std::vector<LineListEntry> list(320'000, ti1_498());
  list.push_back(fe1_438());
  list.push_back(fe2_492());
  const std::string answers =
      script({"HD 140283", "0", "1",      "1",    "438.35", "0.01", "12.5", "26", "1", "492.39", "0.01", "20.1",
              "26.01",     "1", "438.35", "0.01", "12.5",   "26",   "0",    "0",  "0", "0",      "1"});
  Session plain;
  plain.line_list(list);
  expect_clean_end(plain.run(answers));

  for (const rlim_t mebibytes : {16U, 32U, 64U, 96U}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
    Session s;
    s.line_list(list);
    RunOptions options;
    options.env = s.env;
    options.script = answers;
    options.address_space_limit = mebibytes << 20;

    const RunResult result = s.run(options);

    expect_clean_end(result);
    EXPECT_EQ(s.deck(), plain.deck());
    EXPECT_EQ(s.journal(), plain.journal());
  }
}

}  // namespace
}  // namespace e2e
