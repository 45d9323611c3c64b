// The bundled sample: its session gives exactly the stored deck, both when
// run here and through the sample script.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "e2e/support/console.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

const std::string kExamples = std::string(EWDECK_SOURCE_DIR) + "/examples";

TEST(Sample, SessionGivesTheExpectedDeck) {
  Session s;
  s.env["FORT10"] = kExamples + "/lines.dat";
  s.put("model.dat", read_file(kExamples + "/model.dat"));

  const RunResult result = s.run(read_file(kExamples + "/session.txt"));

  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(s.deck(), read_file(kExamples + "/expected-deck.txt"));
  // The journal holds the three lines and the AVER card, in the order typed.
  std::vector<std::string> journal = journal_entry(journalled(438.355f, 0.01f, 45.2f, matched(fe1_438(), fe1_nelion)));
  append(journal, journal_entry(journalled(498.17f, 0.01f, 21.0f, matched(ti1_498(), ti1_nelion))));
  journal.push_back(card80("AVER"));
  append(journal, journal_entry(journalled(492.39f, 0.005f, 61.3f, matched(fe2_492(), fe2_nelion))));
  EXPECT_EQ(s.journal(), lines(journal));
}

TEST(Sample, SampleLineListIsInTheFixedLayout) {
  const std::string list = read_file(kExamples + "/lines.dat");
  std::size_t start = 0;
  int records = 0;
  while (start < list.size()) {
    const std::size_t end = list.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - start, 166u) << "record " << records + 1;
    start = end + 1;
    ++records;
  }
  EXPECT_EQ(records, 12);
  // The builder of our fixtures lays a record out the same way.
  EXPECT_EQ(list.substr(0, 166), line_list_record(fe1_438()));
}

TEST(Sample, ScriptPrintsAndChecksTheDeck) {
  const std::string command = "EWDECK='" + std::string(EWDECK_BINARY) + "' '" + kExamples + "/run-sample.sh' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, got);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(printed, read_file(kExamples + "/expected-deck.txt"));
}

}  // namespace
}  // namespace e2e
