// A run started the way cron jobs and shell pipelines start programs: with a
// standard stream closed, with its output going to a pipe nobody reads, under
// a file-size limit. The console and the report must never land in the deck
// or the journal, and a refused write must end the run through the report.
#include <gtest/gtest.h>

#include <cerrno>

#include "e2e/support/console.h"
#include "e2e/support/session.h"
#include "e2e/support/two_line_session.h"

namespace e2e {
namespace {

const std::string kOldJournal = lines({card80("PROF"), "LINE"});

TEST(StandardStreams, MissingStreamsNeverTakeTheFilesPlace) {
  struct Case {
    const char* name;
    std::vector<int> closed;
    bool answered;  // the whole session is typed
    int status;
    bool report_seen;
    bool prompts_seen;
  };
  const Case cases[] = {
      // The report would otherwise overwrite the start of the journal.
      {"2>&- at an early end of input", {2}, false, 24, false, true},
      // Every prompt would otherwise follow the journal's records.
      {">&- through a whole session", {1}, true, 0, false, false},
      // The deck would otherwise start with the star-name prompt.
      {"<&- >&-", {0, 1}, true, 24, true, false},
      // The old journal would otherwise be read as the answers.
      {"<&-", {0}, true, 24, true, true},
      {"<&- >&- 2>&-", {0, 1, 2}, true, 24, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    two_line::prepare(s);
    s.put("inplines.dat", kOldJournal);
    RunOptions options;
    options.env = s.env;
    options.script = c.answered ? two_line::answers() : "";
    options.closed_streams = c.closed;

    const RunResult result = s.run(options);

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(s.deck(), lines(two_line::deck_records()));
      EXPECT_EQ(s.journal(), lines(two_line::journal_records()));
    } else {
      // A missing console input reads as the end of the input at once; the
      // deck it created is still empty and goes.
      EXPECT_FALSE(s.has("fort.1"));
      EXPECT_EQ(s.journal(), kOldJournal);
    }
    const std::string report = severe(24, "end-of-file during read, unit -3, file " + result.console_input_path());
    EXPECT_EQ(result.err, c.report_seen ? report : "");
    if (c.status == 0) {
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_EQ(result.out, c.prompts_seen ? std::string(prompt::star) : "");
    }
  }
}

TEST(StandardStreams, OutputToAPipeNobodyReadsIsAReportedWriteError) {
  Session s;
  two_line::prepare(s);
  RunOptions options;
  options.env = s.env;
  options.script = two_line::answers();
  options.output_to_broken_pipe = true;

  const RunResult result = s.run(options);

  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.err,
            os_reason(EPIPE) + severe(38, "error during write, unit -2, file " + result.console_output_path()));
  EXPECT_FALSE(s.has("fort.1"));
  EXPECT_FALSE(s.has("inplines.dat"));
}

TEST(StandardStreams, FileSizeLimitIsAReportedWriteErrorAndCutsNoRecord) {
  const std::vector<std::string> deck = two_line::deck_records();
  const std::string whole_deck = lines(deck);
  const std::string journal = lines(two_line::journal_records());
  struct Case {
    const char* name;
    rlim_t limit;
    std::size_t deck_records_kept;
  };
  // The journal is complete before the deck grows past it.
  const Case cases[] = {
      {"inside the last card", whole_deck.size() - 10, deck.size() - 1},
      {"at the end of the last but one card", whole_deck.size() - 81, deck.size() - 1},
      {"inside the first model card", two_line::first(deck, 8).size() + 40, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(journal.size(), c.limit);
    Session s;
    two_line::prepare(s);
    RunOptions options;
    options.env = s.env;
    options.script = two_line::answers();
    options.file_size_limit = c.limit;

    const RunResult result = s.run(options);

    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 38);
    EXPECT_EQ(result.err, os_reason(EFBIG) + severe(38, "error during write, unit 1, file " + s.path("fort.1")));
    EXPECT_EQ(s.deck(), two_line::first(deck, c.deck_records_kept));
    EXPECT_EQ(s.journal(), journal);
  }
}

}  // namespace
}  // namespace e2e
