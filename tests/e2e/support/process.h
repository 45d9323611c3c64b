// Runs the ewdeck program as a child process, the way a user would: a
// working directory of its own, a known environment, a scripted console and
// no arguments unless a test gives some.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/files.h"

namespace e2e {

enum class ConsoleInput { script, dev_null };

struct RunOptions {
  // The program to run: the one just built unless a test names another copy.
  std::string program = EWDECK_BINARY;
  // The command-line arguments after the program name.
  std::vector<std::string> arguments;
  // Every variable the child sees; nothing is inherited.
  std::map<std::string, std::string> env;
  ConsoleInput input = ConsoleInput::script;
  // The console answers, fed through a regular file (an empty string is an
  // empty file).
  std::string script;
  // Standard output goes to this file instead of being captured (/dev/full, say).
  std::optional<std::string> output_path;
  // Run under this user and group (only possible when we are root).
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  // A hung run is killed by SIGALRM after this many seconds.
  unsigned timeout_seconds = 60;
  // Standard descriptors (0, 1, 2) the program starts without, as `<&-`,
  // `>&-` and `2>&-` start it.
  std::vector<int> closed_streams;
  // Standard output is a pipe whose reader has gone (`ewdeck | head -1`).
  bool output_to_broken_pipe = false;
  // The largest file the program may write, in bytes (`ulimit -f`), and the
  // number of descriptors it may have (`ulimit -n`).
  std::optional<rlim_t> file_size_limit;
  std::optional<rlim_t> open_files_limit;
  // The address space the program may use, in bytes (`ulimit -v`).
  std::optional<rlim_t> address_space_limit;
};

struct RunResult {
  pid_t pid = -1;
  bool exited = false;  // false: ended by a signal
  int exit_status = -1;
  int signal = 0;
  std::string out;           // everything written to standard output
  std::string err;           // everything written to standard error
  long peak_memory_kib = 0;  // the most memory the program held at once (its peak resident set)

  // The console paths the program shows when its streams are not terminals.
  std::string console_input_path() const;
  std::string console_output_path() const;
};

// Runs the program in `working_dir` and waits for it.
RunResult run_ewdeck(const std::string& working_dir, const RunOptions& options);

// The program started with a console input the test feeds as it goes, so
// that it can be held at a question while something else happens (another
// run starts, a signal arrives). Killed if still running on destruction.
class StartedRun {
 public:
  StartedRun(const std::string& working_dir, const RunOptions& options);
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // Waits until standard output ends with `text` (a prompt); false after ten seconds.
  bool wait_for_output(const std::string& text) const;
  // Console input, as typed.
  void type(const std::string& answers) const;
  void signal(int signal_number) const;
  // Ends the console input and waits for the end of the run.
  RunResult finish();

 private:
  TempDir capture_;
  pid_t pid_ = -1;
  int input_ = -1;
  bool ended_ = false;
};

// Joins answers into a console script, one answer a line.
std::string script(std::initializer_list<std::string> answers);

// Holds a POSIX write lock on byte 1 of a file from a child process for as
// long as the object lives.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::string& path);
  ~WriteLockHolder();
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
};

}  // namespace e2e
