/*
 * Starts the program in a forked child under chosen streams, limits and user, and collects its
 * exit state and captured output. start_program does the child's setup for both kinds of run:
 * run_ewdeck gives it a prepared input file and waits for the end, while StartedRun feeds it
 * through a pipe and lets the test act meanwhile. Both take their result from wait_for_end.
 * WriteLockHolder is a separate helper child that keeps a record lock on a file for as long as the
 * object lives.
 */
#include "e2e/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "e2e/support/files.h"

namespace e2e {

namespace {

// _exit skips the exit handlers and stream buffers copied from the test runner; a failed setup
// shows as exit status 127.
[[noreturn]] void child_fail() { _exit(127); }

}  // namespace

std::string RunResult::console_input_path() const { return "/proc/" + std::to_string(pid) + "/fd/0"; }
std::string RunResult::console_output_path() const { return "/proc/" + std::to_string(pid) + "/fd/1"; }

std::string script(std::initializer_list<std::string> answers) {
  std::string text;
  for (const auto& answer : answers) text += answer + "\n";
  return text;
}

namespace {

// The child's side of a run: the working directory, the streams, the limits,
// the user, then the program. Never returns.
[[noreturn]] void start_program(const std::string& working_dir, const RunOptions& options, const std::string& input,
                                int input_fd, const std::string& output, const std::string& err_path) {
  std::vector<std::string> env_text;
  for (const auto& [name, value] : options.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only after env_text is complete: growth moves the strings and would leave
  // them dangling.
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = options.program;
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv{program.data()};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  if (chdir(working_dir.c_str()) != 0) child_fail();
  const int in = input_fd >= 0 ? input_fd : open(input.c_str(), O_RDONLY);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) child_fail();
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) child_fail();
  close(in);
  close(out);
  close(err);
  if (options.output_to_broken_pipe) {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], 1) < 0) child_fail();
    // With both ends closed, only descriptor 1 still refers to the pipe, and no reader is left.
    close(ends[0]);
    close(ends[1]);
  }
  // Nothing else the test runner has open reaches the program: its
  // descriptors are counted by the tests of a descriptor limit.
  close_range(3, ~0U, 0);
  // This follows the opens above, since an open takes the lowest free number and would fill a gap
  // made here.
  for (const int fd : options.closed_streams) close(fd);
  if (options.file_size_limit) {
    // Soft and hard limits are the same, so an ordinary user's program cannot raise it again;
    // limits survive execve.
    const struct rlimit limit { *options.file_size_limit, *options.file_size_limit };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) child_fail();
  }
  if (options.open_files_limit) {
    const struct rlimit limit { *options.open_files_limit, *options.open_files_limit };
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) child_fail();
  }
  if (options.address_space_limit) {
    const struct rlimit limit { *options.address_space_limit, *options.address_space_limit };
    if (setrlimit(RLIMIT_AS, &limit) != 0) child_fail();
  }
  // Root's supplementary groups would otherwise stay with the dropped user.
  if (options.uid && setgroups(0, nullptr) != 0) child_fail();
  // The group goes first, because setuid gives up the right to change it.
  if (options.gid && setgid(*options.gid) != 0) child_fail();
  if (options.uid && setuid(*options.uid) != 0) child_fail();
  umask(022);
  // The default actions, whatever the test runner was started with.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
  // A pending alarm survives execve, so SIGALRM reaches a run that hangs; 0 seconds sets no limit.
  alarm(options.timeout_seconds);
  execve(argv[0], argv.data(), envp.data());
  child_fail();
}

RunResult wait_for_end(pid_t pid) {
  int status = 0;
  struct rusage usage {};
  // wait4 reports the resource use of this one child, where getrusage would merge all children
  // waited for.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  RunResult result;
  result.pid = pid;
  result.peak_memory_kib = usage.ru_maxrss;
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

RunResult run_ewdeck(const std::string& working_dir, const RunOptions& options) {
  // The captured streams live outside the working directory so that the
  // program's directory holds only what it made itself.
  TempDir capture;
  const std::string in_path = capture.file("stdin");
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");
  write_file(in_path, options.script);
  const std::string input = options.input == ConsoleInput::dev_null ? "/dev/null" : in_path;
  const std::string output = options.output_path.value_or(out_path);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) start_program(working_dir, options, input, -1, output, err_path);

  RunResult result = wait_for_end(pid);
  // With a path of the test's own, the output stays there and out is not filled.
  if (!options.output_path) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

StartedRun::StartedRun(const std::string& working_dir, const RunOptions& options) {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(ends[1]);
    start_program(working_dir, options, "", ends[0], capture_.file("stdout"), capture_.file("stderr"));
  }
  close(ends[0]);
  input_ = ends[1];
}

StartedRun::~StartedRun() {
  if (input_ >= 0) close(input_);
  // After finish the process is already reaped, and its number may belong to another process.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool StartedRun::wait_for_output(const std::string& text) const {
  // At most 1000 rounds with a 10 ms sleep, so about ten seconds plus the reading.
  for (int tries = 0; tries < 1000; ++tries) {
    // The child makes the file as it starts.
    const std::string out = file_exists(capture_.file("stdout")) ? read_file(capture_.file("stdout")) : "";
    // Only the end of the output counts: "ab" matches "xab" but not "abx", so an earlier showing
    // of a prompt does not satisfy the wait.
    if (out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0) return true;
    usleep(10000);
  }
  return false;
}

void StartedRun::type(const std::string& answers) const {
  if (write(input_, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
    throw std::runtime_error("cannot feed the run");
  }
}

void StartedRun::signal(int signal_number) const {
  if (kill(pid_, signal_number) != 0) throw std::runtime_error("kill failed");
}

RunResult StartedRun::finish() {
  // Closing the write end gives the program the end of its input; its output goes to files, so
  // nothing needs draining before the wait.
  if (input_ >= 0) close(input_);
  input_ = -1;
  RunResult result = wait_for_end(pid_);
  ended_ = true;
  result.out = read_file(capture_.file("stdout"));
  result.err = read_file(capture_.file("stderr"));
  return result;
}

// A process does not conflict with its own fcntl locks, so another process has to hold this one.
WriteLockHolder::WriteLockHolder(const std::string& path) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) child_fail();
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    // F_SETLK does not wait: a conflicting lock held elsewhere ends the child at once.
    if (fcntl(fd, F_SETLK, &lock) != 0) child_fail();
    const char byte = 'L';
    if (write(ready[1], &byte, 1) != 1) child_fail();
    char ignored;
    // Blocks until the destructor closes the other end; exiting then drops the lock.
    while (read(release[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  // Without this, the parent's own copy would keep the read below waiting if the child failed.
  close(ready[1]);
  close(release[0]);
  release_fd_ = release[1];
  char byte = 0;
  const ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  if (got != 1) throw std::runtime_error("lock holder could not take its lock");
}

WriteLockHolder::~WriteLockHolder() {
  // Must come before waitpid, as the child exits only on seeing this end closed.
  close(release_fd_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace e2e
