// When a list's stamp can vouch for a pass: a write stamps the file with the
// coarse clock, which on a loaded machine lags the real time by more than its
// resolution, so a stamp is settled only once the coarse clock has passed it
// by a write's duration and a tick. On the real clock alone, a list written
// a few milliseconds ago can look settled, and a pass that a writer tears
// then goes unseen.
#include "textio/file_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/files.h"

namespace ewdeck::textio {
namespace {

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

std::int64_t now_on(clockid_t clock) {
  timespec t{};
  EXPECT_EQ(::clock_gettime(clock, &t), 0);
  return static_cast<std::int64_t>(t.tv_sec) * nanoseconds_per_second + t.tv_nsec;
}

std::int64_t settled_age() {
  timespec resolution{};
  EXPECT_EQ(::clock_getres(CLOCK_REALTIME_COARSE, &resolution), 0);
  return write_duration_nanoseconds + resolution.tv_nsec;
}

struct StampCase {
  const char* name;
  std::int64_t before_settled;  // on the real clock; negative: past it
};

// Settled on the real clock just now, half a millisecond short of it and
// past it, and long settled.
const StampCase cases[] = {
    {"just settled", 0},
    {"half a millisecond short", 500'000},
    {"half a millisecond past", -500'000},
    {"an hour past", -3600 * nanoseconds_per_second},
};

TEST(SettledFileStamp, IsAsOldOnTheCoarseClockAsAWriteAndATickTake) {
  const test_support::TempDir dir;
  const std::string path = dir.file("fort.10");
  test_support::write_file(path, "a record\n");
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t modified = now_on(CLOCK_REALTIME) - settled_age() + c.before_settled;
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(modified / nanoseconds_per_second), static_cast<long>(modified % nanoseconds_per_second)}};
    ASSERT_EQ(::futimens(fd, times), 0);
    const std::optional<FileStamp> settled = settled_file_stamp(fd);
    const std::int64_t coarse_age = now_on(CLOCK_REALTIME_COARSE) - modified;
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled, file_stamp(fd));
    EXPECT_GE(coarse_age, settled_age());
  }
  ::close(fd);
}

}  // namespace
}  // namespace ewdeck::textio
