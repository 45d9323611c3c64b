#include "textio/file_stamp.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>

namespace ewdeck::textio {

namespace {

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
constexpr int settle_attempts = 4;

std::int64_t nanoseconds(const timespec& t) noexcept {
  return static_cast<std::int64_t>(t.tv_sec) * nanoseconds_per_second + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

std::optional<FileStamp> file_stamp(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                   static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<FileStamp> settled_file_stamp(int fd) noexcept {
  timespec resolution{};
  const std::int64_t tick = ::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 ? nanoseconds(resolution) : 0;
  const std::int64_t settled_age = write_duration_nanoseconds + tick;
  for (int attempt = 0; attempt < settle_attempts; ++attempt) {
    const std::optional<FileStamp> stamp = file_stamp(fd);
    timespec now{};
    timespec coarse_now{};
    if (!stamp || ::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse_now) != 0) {
      return stamp;
    }
    const std::int64_t modified = stamp->modified_seconds * nanoseconds_per_second + stamp->modified_nanoseconds;
    // A time in the future (a clock set back, a touched file) cannot be
    // waited out, and any write now gives the file another time anyway.
    if (nanoseconds(now) < modified) return stamp;
    // The file system stamps a write with the coarse clock, which on a
    // loaded machine lags the real time by more than its resolution, often
    // by several ticks: a write made just now can carry a time that looks
    // old on the real clock. On the coarse clock it is as old as it looks,
    // and a write after the wait gets a later time. That clock moves a tick
    // at a time: the wait takes one more.
    const std::int64_t age = nanoseconds(coarse_now) - modified;
    if (age >= settled_age) return stamp;
    const std::int64_t wait = settled_age - age + tick;
    timespec pause{static_cast<time_t>(wait / nanoseconds_per_second),
                   static_cast<long>(wait % nanoseconds_per_second)};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  // A file written without pause: no stamp taken now can vouch for a pass.
  return std::nullopt;
}

}  // namespace ewdeck::textio
