/*
 * Runs the program with its standard input and output on pipes and its error stream in a capture
 * file. Tests alternate send and wait_for; wait_for gathers output through read_some into one
 * growing buffer, which finish returns whole. finish is for one call, since it gives up the input
 * descriptor and the process id; the destructor deals with whatever is left.
 */
#include "e2e/support/paused_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "e2e/support/files.h"

namespace e2e {

namespace {

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  // Matches may overlap, as the search goes on one character further: "aa" is found twice in
  // "aaa".
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

PausedSession::PausedSession(const std::string& working_dir, const std::map<std::string, std::string>& env) {
  int input[2];
  int output[2];
  // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of the
  // write end would hold back the end of input.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string err_path = capture_.file("stderr");

  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = EWDECK_BINARY;
  std::vector<char*> argv{program.data(), nullptr};

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::chdir(working_dir.c_str()) != 0 || err < 0 || ::dup2(input[0], 0) < 0 || ::dup2(output[1], 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(127);
    }
    ::close_range(3, ~0U, 0);
    ::alarm(60);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  input_fd_ = input[1];
  output_fd_ = output[0];
}

PausedSession::~PausedSession() {
  if (input_fd_ >= 0) ::close(input_fd_);
  if (output_fd_ >= 0) ::close(output_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void PausedSession::send(const std::string& text) {
  std::size_t done = 0;
  // A pipe may accept only part of a long text, so the rest is sent in further rounds.
  while (done < text.size()) {
    const ssize_t written = ::write(input_fd_, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("the session no longer reads its console");
    done += static_cast<std::size_t>(written);
  }
}

bool PausedSession::read_some(int timeout_ms) {
  struct pollfd ready {
    output_fd_, POLLIN, 0
  };
  if (::poll(&ready, 1, timeout_ms) <= 0) return true;  // nothing yet
  char block[4096];
  const ssize_t got = ::read(output_fd_, block, sizeof block);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;  // the program closed its output: it ended
  out_.append(block, static_cast<std::size_t>(got));
  return true;
}

bool PausedSession::wait_for(const std::string& text, int times, unsigned seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The count covers everything printed since the start, so waiting for the second showing of a
  // prompt needs times = 2.
  while (count(out_, text) < static_cast<std::size_t>(times)) {
    if (std::chrono::steady_clock::now() > deadline || !read_some(100)) return false;
  }
  return true;
}

RunResult PausedSession::finish() {
  ::close(input_fd_);
  input_fd_ = -1;
  // Output is drained first: a program blocked on a full pipe would never exit, and waitpid would
  // hang.
  while (read_some(1000)) {
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  result.pid = pid_;
  // The process is reaped, so the destructor must not signal a number that may now belong to
  // another.
  pid_ = -1;
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = out_;
  result.err = read_file(capture_.file("stderr"));
  return result;
}

}  // namespace e2e
