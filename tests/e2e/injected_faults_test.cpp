// The operating system refusing a call in the middle of a run: a full or
// failing disk, a refused close or truncation, a line list that cannot be
// rewound, no descriptor left, an interrupted call. Each run must end with
// the exact report and status, and every record written before the refusal
// must be in its file, whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"
#include "e2e/support/two_line_session.h"

namespace e2e {
namespace {

using two_line::first;
using two_line::whole_records_from_start;

const std::vector<std::string> kDeck = two_line::deck_records();
const std::vector<std::string> kJournal = two_line::journal_records();
// Where the plain session stands at the places the cases below fail.
constexpr std::size_t kDeckToFirstSearch = 2;       // PROF, the first line header
constexpr std::size_t kDeckToSecondSearch = 5;      // ... the second line header
constexpr std::size_t kDeckToModelClose = 11;       // ... END and the model cards
constexpr std::size_t kDeckToModelOpen = 8;         // ... END
constexpr std::size_t kJournalToFirstSearch = 5;    // PROF, LINE and three answers
constexpr std::size_t kJournalToSecondSearch = 21;  // ... a whole entry, the next four

RunResult run_with(const Session& s, const Fault& fault) {
  RunOptions options;
  options.env = s.env;
  inject(options.env, fault);
  options.script = two_line::answers();
  return s.run(options);
}

void expect_report(const RunResult& result, int number, const std::string& report) {
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exit_status, number & 0xff);
  EXPECT_EQ(result.err, report);
}

// What a failed run leaves of a file it created: its records, or nothing at
// all when it held none (an empty leftover is removed, never left).
std::string records_left(const Session& s, const std::string& name) {
  if (!s.has(name)) return "";
  const std::string bytes = s.get(name);
  EXPECT_NE(bytes, "") << name << " was left behind empty";
  return bytes;
}

// Every record a failed run wrote is one the plain session writes, in order.
void expect_records_kept(const Session& s, const RunResult& result) {
  EXPECT_TRUE(whole_records_from_start(records_left(s, "fort.1"), kDeck)) << records_left(s, "fort.1");
  EXPECT_TRUE(whole_records_from_start(records_left(s, "inplines.dat"), kJournal)) << records_left(s, "inplines.dat");
  EXPECT_EQ(two_line::shown().substr(0, result.out.size()), result.out);
}

TEST(InjectedFaults, PlainSessionWithTheLibraryLoadedButNoFault) {
  Session s;
  two_line::prepare(s);

  const RunResult result = run_with(s, Fault{"write", s.path("fort.1"), 1000, EIO});

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), lines(kDeck));
  EXPECT_EQ(s.journal(), lines(kJournal));
  EXPECT_EQ(result.out, two_line::shown());
}

// Each record of the deck and of the journal in turn meets a full disk or a
// failing one: the file holds exactly the records before it.
TEST(InjectedFaults, WriteRefusedAtEachRecord) {
  struct File {
    const char* name;
    int unit;
    const std::vector<std::string>* records;
  };
  const File files[] = {{"fort.1", 1, &kDeck}, {"inplines.dat", 2, &kJournal}};
  for (const int error : {ENOSPC, EIO}) {
    for (const File& file : files) {
      for (std::size_t n = 1; n <= file.records->size(); ++n) {
        SCOPED_TRACE(std::string(file.name) + " record " + std::to_string(n) + ", errno " + std::to_string(error));
        Session s;
        two_line::prepare(s);

        const RunResult result = run_with(s, Fault{"write", s.path(file.name), static_cast<int>(n), error});

        expect_report(result, 38,
                      os_reason(error) + severe(38, "error during write, unit " + std::to_string(file.unit) +
                                                        ", file " + s.path(file.name)));
        EXPECT_EQ(records_left(s, file.name), first(*file.records, n - 1));
        expect_records_kept(s, result);
      }
    }
  }
}

TEST(InjectedFaults, ReadRefused) {
  struct Case {
    const char* name;
    std::string file;
    int unit;
    int at;
    std::size_t deck_kept;
    std::size_t journal_kept;
  };
  const Case cases[] = {
      {"line list, first search", "fort.10", 10, 1, kDeckToFirstSearch, kJournalToFirstSearch},
      {"line list, after the rewind", "fort.10", 10, 2, kDeckToSecondSearch, kJournalToSecondSearch},
      {"model file", "model.dat", 3, 1, kDeckToModelOpen, kJournal.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    two_line::prepare(s);

    const RunResult result = run_with(s, Fault{"read", s.path(c.file), c.at, EIO});

    expect_report(
        result, 39,
        os_reason(EIO) + severe(39, "error during read, unit " + std::to_string(c.unit) + ", file " + s.path(c.file)));
    EXPECT_EQ(s.deck(), first(kDeck, c.deck_kept));
    EXPECT_EQ(s.journal(), first(kJournal, c.journal_kept));
  }
}

// A read of the list that met a writer halfway leaves the list's size and
// time as they were, so no stamp shows it: the record it cut where no version
// of the list has one (here the first record's code, torn to "2x.00") must
// not end the run with error 64. The list is read again, and the run goes on
// as the plain session does; a record that a second pass finds the same is
// reported as it always was (the sessions with unreadable records).
TEST(InjectedFaults, ATornReadOfTheListIsReadAgain) {
  Session s;
  two_line::prepare(s);
  Fault tear{"tear", s.path("fort.10"), 1, 0};
  tear.byte = 20;

  const RunResult result = run_with(s, tear);

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), lines(kDeck));
  EXPECT_EQ(s.journal(), lines(kJournal));
  EXPECT_EQ(result.out, two_line::shown());
}

// A terminal that hangs up refuses the read of the next answer.
TEST(InjectedFaults, ConsoleReadRefused) {
  Session s;
  two_line::prepare(s);
  RunOptions options;
  options.env = s.env;
  options.input = ConsoleInput::dev_null;
  inject(options.env, Fault{"read", "/dev/null", 1, EIO});

  const RunResult result = s.run(options);

  expect_report(result, 39,
                os_reason(EIO) + severe(39, "error during read, unit -3, file " + result.console_input_path()));
  EXPECT_EQ(result.out, prompt::star);
  // Both were created by this run and are still empty: nothing is left to stop the next one.
  EXPECT_FALSE(s.has("fort.1"));
  EXPECT_FALSE(s.has("inplines.dat"));
}

TEST(InjectedFaults, JournalReadRefusedDuringTheReplay) {
  Session s;
  two_line::prepare(s);
  s.journal(kJournal);
  RunOptions options;
  options.env = s.env;
  inject(options.env, Fault{"read", s.path("inplines.dat"), 1, EIO});
  options.script = script({two_line::star, "1", "0", "", "1", "0", "0", "0", "0", "0", "1"});

  const RunResult result = s.run(options);

  expect_report(result, 39, os_reason(EIO) + severe(39, "error during read, unit 2, file " + s.path("inplines.dat")));
  EXPECT_EQ(s.deck(), lines({card80("VTUR"), "    0"}));
  EXPECT_EQ(s.journal(), lines(kJournal));
}

TEST(InjectedFaults, CloseRefused) {
  struct Case {
    std::string file;
    int unit;
    std::size_t deck_kept;
  };
  // The deck and the model file are closed when done with, the journal and
  // the line list at the end of the run.
  const Case cases[] = {
      {"model.dat", 3, kDeckToModelClose},
      {"fort.1", 1, kDeck.size()},
      {"inplines.dat", 2, kDeck.size()},
      {"fort.10", 10, kDeck.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Session s;
    two_line::prepare(s);

    const RunResult result = run_with(s, Fault{"close", s.path(c.file), 1, EIO});

    expect_report(
        result, 28,
        os_reason(EIO) + severe(28, "CLOSE error, unit " + std::to_string(c.unit) + ", file " + s.path(c.file)));
    EXPECT_EQ(s.deck(), first(kDeck, c.deck_kept));
    EXPECT_EQ(s.journal(), lines(kJournal));
  }
}

// The first record written to a file cuts off whatever followed it.
TEST(InjectedFaults, TruncationRefused) {
  struct Case {
    const char* name;
    std::string file;
    int error;
    int status;  // 0: the run ends normally
    int unit;
    std::size_t deck_kept;
    std::size_t journal_kept;
  };
  // A file is cut before its first record is written there, so a refused cut
  // leaves that record unwritten.
  const Case cases[] = {
      {"deck, failing disk", "fort.1", EIO, 38, 1, 0, 0},
      {"journal, failing disk", "inplines.dat", EIO, 38, 2, 1, 0},
      {"deck, not permitted", "fort.1", EPERM, 38, 1, 0, 0},
      // The answer of a kind of file that cannot be cut: nothing to do.
      {"deck, cannot be cut", "fort.1", EINVAL, 0, 1, kDeck.size(), kJournal.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    two_line::prepare(s);

    const RunResult result = run_with(s, Fault{"truncate", s.path(c.file), 1, c.error});

    if (c.status == 0) {
      expect_clean_end(result);
    } else {
      expect_report(result, c.status,
                    os_reason(c.error) + severe(c.status, "error during write, unit " + std::to_string(c.unit) +
                                                              ", file " + s.path(c.file)));
    }
    EXPECT_EQ(records_left(s, "fort.1"), first(kDeck, c.deck_kept));
    EXPECT_EQ(records_left(s, "inplines.dat"), first(kJournal, c.journal_kept));
  }
}

// Writes `bytes` into a named pipe from a child process once a reader opens it.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, const std::string& bytes) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_WRONLY);
      if (fd < 0) _exit(1);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) _exit(1);
        done += static_cast<std::size_t>(written);
      }
      _exit(0);
    }
  }
  ~FifoWriter() {
    kill(pid_, SIGKILL);  // still waiting for a reader when the run never opened the pipe
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

 private:
  pid_t pid_ = -1;
};

// A regular file is read at explicit offsets, so its rewind asks nothing of
// the operating system; a line list that arrives through a pipe cannot go back.
TEST(InjectedFaults, LineListThatCannotBeRewound) {
  Session s;
  two_line::prepare(s);
  const std::string line_list = s.get("fort.10");
  ASSERT_EQ(unlink(s.path("fort.10").c_str()), 0);
  const FifoWriter writer(s.path("fort.10"), line_list);

  const RunResult result = s.run(two_line::answers());

  expect_report(result, 20, os_reason(ESPIPE) + severe(20, "REWIND error, unit 10, file " + s.path("fort.10")));
  EXPECT_EQ(s.deck(), first(kDeck, 4));
  EXPECT_EQ(s.journal(), first(kJournal, 17));
}

// Which open a run is at when no descriptor is left, and what it leaves.
struct DescriptorCase {
  std::string file;
  bool files_left;  // the deck and the journal hold records by then
  std::size_t deck_kept;
  std::size_t journal_kept;
};

void expect_no_descriptor_left(const Session& s, const RunResult& result, const DescriptorCase& c) {
  expect_report(result, 603, os_reason(EMFILE) + severe(603, "too many open files"));
  // The files opened before the refused one are there when they hold
  // records; created and still empty, they are gone.
  ASSERT_EQ(file_exists(s.path("inplines.dat")), c.files_left);
  ASSERT_EQ(file_exists(s.path("fort.1")), c.files_left);
  if (c.files_left) {
    EXPECT_EQ(s.deck(), first(kDeck, c.deck_kept));
    EXPECT_EQ(s.journal(), first(kJournal, c.journal_kept));
  }
}

const DescriptorCase kJournalOpen{"inplines.dat", false, 0, 0};
const DescriptorCase kDeckOpen{"fort.1", false, 0, 0};
const DescriptorCase kLineListOpen{"fort.10", false, 0, 0};
const DescriptorCase kModelOpen{"model.dat", true, kDeckToModelOpen, kJournal.size()};

TEST(InjectedFaults, NoDescriptorLeft) {
  for (const DescriptorCase& c : {kJournalOpen, kDeckOpen, kLineListOpen, kModelOpen}) {
    SCOPED_TRACE(c.file);
    Session s;
    two_line::prepare(s);

    const RunResult result = run_with(s, Fault{"open", s.path(c.file), 1, EMFILE});

    expect_no_descriptor_left(s, result, c);
  }
}

// The same through the process's descriptor limit. The journal's open cannot
// be reached this way: the dynamic loader itself needs a fourth descriptor.
TEST(InjectedFaults, DescriptorLimit) {
  if (std::string(EWDECK_SANITIZERS) != "") {
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (its type checks probe memory "
                    "through a pipe), so at the limit it reports a false error; the refused opens above "
                    "cover the program's side under the sanitizers";
  }
  const std::pair<DescriptorCase, rlim_t> cases[] = {{kDeckOpen, 4}, {kLineListOpen, 5}, {kModelOpen, 6}};
  for (const auto& [c, limit] : cases) {
    SCOPED_TRACE(c.file);
    Session s;
    two_line::prepare(s);
    RunOptions options;
    options.env = s.env;
    options.script = two_line::answers();
    options.open_files_limit = limit;

    const RunResult result = s.run(options);

    expect_no_descriptor_left(s, result, c);
  }
}

// The journal's lock refused for another reason than another run holding
// it: the open failure, before the deck is created.
TEST(InjectedFaults, JournalLockRefused) {
  for (const int error : {ENOLCK, EINVAL}) {
    SCOPED_TRACE(error);
    Session s;
    two_line::prepare(s);

    const RunResult result = run_with(s, Fault{"lock", s.path("inplines.dat"), 1, error});

    expect_report(result, 30, os_reason(error) + severe(30, "open failure, unit 2, file " + s.path("inplines.dat")));
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(s.has("fort.1"));
    EXPECT_FALSE(s.has("inplines.dat"));  // created by this run, still empty
  }
}

// Every call the record layer makes is tried again when a signal interrupts it.
TEST(InjectedFaults, InterruptedCallsAreRetried) {
  const Fault faults[] = {
      {"open", "inplines.dat", 1, EINTR}, {"lock", "fort.10", 1, EINTR},       {"write", "fort.1", 1, EINTR},
      {"write", "fort.1", 9, EINTR},      {"write", "inplines.dat", 2, EINTR}, {"read", "fort.10", 1, EINTR},
      {"read", "model.dat", 1, EINTR},    {"truncate", "fort.1", 1, EINTR},    {"close", "fort.1", 1, EINTR},
      {"lock", "inplines.dat", 1, EINTR},
  };
  for (Fault fault : faults) {
    SCOPED_TRACE(fault.call + " " + fault.path + " " + std::to_string(fault.at));
    Session s;
    two_line::prepare(s);
    fault.path = s.path(fault.path);

    const RunResult result = run_with(s, fault);

    expect_clean_end(result);
    EXPECT_EQ(s.deck(), lines(kDeck));
    EXPECT_EQ(s.journal(), lines(kJournal));
  }
}

}  // namespace
}  // namespace e2e
