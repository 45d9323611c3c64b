// The lock of a rewritten file: a second open of the file is refused while the
// first holds it, at once and with the error a run reports, and may take it
// once the first lets go.
#include "textio/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace ewdeck::textio {
namespace {

// A file of its own, opened twice: two opens, as two runs would hold it.
class TwiceOpenFile {
 public:
  TwiceOpenFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ewdeck_lock_XXXXXX").string();
    first_ = ::mkstemp(pattern.data());
    path_ = pattern;
    second_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(first_, 0);
    EXPECT_GE(second_, 0);
  }
  ~TwiceOpenFile() {
    close_first();
    if (second_ >= 0) ::close(second_);
    ::unlink(path_.c_str());
  }
  TwiceOpenFile(const TwiceOpenFile&) = delete;
  TwiceOpenFile& operator=(const TwiceOpenFile&) = delete;

  int first() const { return first_; }
  int second() const { return second_; }
  void close_first() {
    if (first_ >= 0) ::close(first_);
    first_ = -1;
  }

 private:
  std::string path_;
  int first_ = -1;
  int second_ = -1;
};

TEST(FileLock, SecondOpenIsRefusedWhileTheFirstHoldsIt) {
  TwiceOpenFile file;
  ASSERT_EQ(lock_exclusively(file.first()), 0);
  const int refused = lock_exclusively(file.second());
  EXPECT_EQ(refused, EWOULDBLOCK);
  EXPECT_EQ(lock_error(refused), ErrorNumber::file_locked);
  // The holder taking it again is no second run.
  EXPECT_EQ(lock_exclusively(file.first()), 0);

  unlock_exclusive(file.first());
  EXPECT_EQ(lock_exclusively(file.second()), 0);
  EXPECT_EQ(lock_exclusively(file.first()), EWOULDBLOCK);
}

TEST(FileLock, ClosingTheHolderReleasesIt) {
  TwiceOpenFile file;
  ASSERT_EQ(lock_exclusively(file.first()), 0);
  ASSERT_EQ(lock_exclusively(file.second()), EWOULDBLOCK);
  file.close_first();
  EXPECT_EQ(lock_exclusively(file.second()), 0);
}

TEST(FileLock, AnyOtherRefusalIsAnOpenFailure) {
  EXPECT_EQ(lock_exclusively(-1), EBADF);
  struct Case {
    int error;
    ErrorNumber number;
  };
  const Case cases[] = {{EWOULDBLOCK, ErrorNumber::file_locked},
                        {EBADF, ErrorNumber::open_failure},
                        {ENOLCK, ErrorNumber::open_failure},
                        {EINVAL, ErrorNumber::open_failure}};
  for (const Case& c : cases) EXPECT_EQ(lock_error(c.error), c.number) << c.error;
}

}  // namespace
}  // namespace ewdeck::textio
