#include "textio/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace ewdeck::textio {

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Moves a descriptor just opened to the number `fd`. Open gives the lowest free
// number, which is `fd` as the streams are filled in order; this only guards it.
void settle(int opened, int fd) {
  if (opened < 0 || opened == fd) return;
  ::dup2(opened, fd);
  ::close(opened);
}

// Without /dev/null (a bare chroot), a pipe with its other end closed stands in:
// reading it gives end of input, writing it fails with EPIPE and is reported.
void fill_with_pipe(int fd) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  const int kept = fd == STDIN_FILENO ? ends[0] : ends[1];
  const int other = fd == STDIN_FILENO ? ends[1] : ends[0];
  if (kept != fd) {
    ::dup2(kept, fd);
    ::close(kept);
  }
  if (other != fd) ::close(other);
}

}  // namespace

void prepare_standard_streams() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (is_open(fd)) continue;
    int opened = -1;
    do {
      opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0) {
      settle(opened, fd);
    } else {
      fill_with_pipe(fd);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace ewdeck::textio
