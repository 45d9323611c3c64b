// Memory that does not follow the input: a line list of one endless record
// (/dev/zero) or of one record of gigabytes is read in the same few megabytes
// as any other, and running out of memory is a report, never an abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/sanitizers.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

// Enough address space for the program, its threads' stacks and its buffers,
// far too little for a record held whole.
constexpr rlim_t address_space = rlim_t{512} << 20;
// The peak a run may reach whatever its input: the program's own pages and
// buffers of a few megabytes.
constexpr long peak_kib = 32 * 1024;

RunOptions limited(const Session& s, std::vector<std::string> arguments, std::string answers = {}) {
  RunOptions options;
  options.env = s.env;
  options.arguments = std::move(arguments);
  options.script = std::move(answers);
  if (options.script.empty()) options.input = ConsoleInput::dev_null;
  options.address_space_limit = address_space;
  return options;
}

TEST(BoundedMemory, EndlessRecordIsReadWithoutGrowing) {
  if (sanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  Session s;
  s.put("night.txt", "438.35 0.01 12.5 26.0\n");
  s.env["FORT10"] = "/dev/zero";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string answers;
  };
  const std::vector<Case> cases = {
      {"session", {}, script({"Vega", "0", "1", "1", "438.35", "0.01", "12.5", "26"})},
      {"check", {"check", "/dev/zero"}, ""},
      {"find", {"find", "500", "1", "26", "/dev/zero"}, ""},
      {"find --table", {"find", "--table", "night.txt", "/dev/zero"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options = limited(s, c.arguments, c.answers);
    // The one record never ends: the run is still reading it when stopped.
    options.timeout_seconds = 1;
    const RunResult result = s.run(options);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGALRM);
    EXPECT_EQ(result.err, "");
    EXPECT_LT(result.peak_memory_kib, peak_kib);
  }
}

TEST(BoundedMemory, RecordOfTwoGibibytesIsCheckedInAFewMegabytes) {
  if (sanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  Session s;
  // A sparse file: 2 GiB of zero bytes on disk in no space, with no line feed.
  const std::string list = s.path("one.dat");
  const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
  ::close(fd);

  const RunResult result = s.run(limited(s, {"check", "one.dat"}));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 1);  // its WL holds control characters
  const std::string said = result.out + result.err;
  // The record's length is still known to the character, and its last line end missing.
  EXPECT_NE(said.find(list + ":1: warning: 2147483648 columns, more than 166: columns 167-2147483648 are never read"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(list + ":1: warning: the last record has no line feed"), std::string::npos) << said;
  EXPECT_LT(result.peak_memory_kib, peak_kib);
}

TEST(BoundedMemory, RunningOutOfMemoryIsErrorSixtySeven) {
  if (sanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  Session s;
  // A table of a million rows holds more than the limit lets the program have.
  std::string table;
  for (int row = 0; row < 1'000'000; ++row) table += "438.35 0.01 12.5 26.0\n";
  s.put("night.txt", table);
  s.line_list({fe1_438()});
  RunOptions options = limited(s, {"find", "--table", "night.txt", "fort.10"});
  options.address_space_limit = rlim_t{128} << 20;
  const RunResult result = s.run(options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 67);
  EXPECT_EQ(result.err, severe(67, "out of memory"));
  EXPECT_EQ(result.out, "");
}

// An answer line is kept to its first 65536 characters: a read that is
// served within them reads as before, one that needs more is error 64.
TEST(BoundedMemory, LongAnswerLines) {
  const std::string far(70'000, ' ');
  struct Case {
    const char* what;
    std::string star_line;
    std::string vtur_line;
    int status;
  };
  const std::vector<Case> cases = {
      {"a value far along the line", "Vega", far + "0", 64},
      {"a token longer than what is kept", "Vega", std::string(70'000, '0'), 64},
      {"the rest of a served line", "Vega", "0" + far + "junk", 0},
      {"a star name of 100000 characters", std::string(100'000, 'V'), "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.line_list({fe1_438()});
    const RunResult result = s.run(script({c.star_line, c.vtur_line, "0", "0", "0", "0", "1"}));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(s.deck(), lines({card80("END"), card80("STOP")}));
    } else {
      EXPECT_EQ(result.err, severe(64, "input conversion error, unit -3, file " + result.console_input_path()));
    }
  }
}

// A table row is kept to its first 65536 characters too: a longer one cannot
// be judged from its start (what follows may be a fifth column), so it is a
// malformed row, whatever its start looks like.
TEST(BoundedMemory, LongTableRowIsMalformed) {
  Session s;
  s.line_list({fe1_438()});
  s.put("night.txt", "438.35 0.01 12.5 26.0" + std::string(70'000, ' ') + "5\n");
  RunOptions options;
  options.env = s.env;
  options.arguments = {"find", "--table", "night.txt", "fort.10"};
  options.input = ConsoleInput::dev_null;
  const RunResult result = s.run(options);
  EXPECT_TRUE(result.exited);
  EXPECT_NE(result.exit_status, 0);
  EXPECT_NE(result.err.find(s.path("night.txt") + ":1: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("70022 characters, more than the 65536 a row may hold"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace e2e
