#include "textio/run_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace ewdeck::textio {
namespace {

using test_support::TempDir;

// Creates the file with `bytes` and returns its open descriptor.
int create(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

// The registry is the process's: each test leaves it empty.
class Leftovers : public ::testing::Test {
 protected:
  ~Leftovers() override { remove_leftovers(); }
  TempDir dir;
};

TEST_F(Leftovers, EmptyFilesGoFilesWithAByteStayTemporariesAlwaysGo) {
  struct Case {
    const char* name;
    std::string bytes;
    Leftover kind;
    bool removed;
  };
  const Case cases[] = {
      {"empty deck", "", Leftover::remove_if_empty, true},
      {"deck with a record", "PROF\n", Leftover::remove_if_empty, false},
      {"deck with one byte", "\n", Leftover::remove_if_empty, false},
      {"empty temporary", "", Leftover::remove_always, true},
      {"half-written temporary", "LINE\n 438.", Leftover::remove_always, true},
  };
  for (const auto& c : cases) {
    const int fd = create(dir.file(c.name), c.bytes);
    EXPECT_TRUE(register_leftover(dir.file(c.name), fd, c.kind));
    ::close(fd);
  }
  remove_leftovers();
  for (const auto& c : cases) EXPECT_EQ(exists(dir.file(c.name)), !c.removed) << c.name;
}

TEST_F(Leftovers, OnlyTheFileCreatedIsEverRemoved) {
  // Another file has taken the name since. The run still holds its own open,
  // as a unit does until the end, so the new file cannot reuse its inode.
  const std::string replaced = dir.file("fort.1");
  const int fd = create(replaced, "");
  ASSERT_TRUE(register_leftover(replaced, fd, Leftover::remove_always));
  ASSERT_EQ(::unlink(replaced.c_str()), 0);
  ::close(create(replaced, ""));

  // A symbolic link has taken it, pointing at the very file.
  const std::string linked = dir.file("inplines.dat");
  const std::string moved = dir.file("moved");
  const int linked_fd = create(linked, "");
  ASSERT_TRUE(register_leftover(linked, linked_fd, Leftover::remove_if_empty));
  ::close(linked_fd);
  ASSERT_EQ(::rename(linked.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::symlink(moved.c_str(), linked.c_str()), 0);

  // Kept on purpose.
  const std::string kept = dir.file("kept");
  const int kept_fd = create(kept, "");
  ASSERT_TRUE(register_leftover(kept, kept_fd, Leftover::remove_always));
  ::close(kept_fd);
  forget_leftover(kept);

  remove_leftovers();
  ::close(fd);
  EXPECT_TRUE(exists(replaced));
  EXPECT_TRUE(exists(linked));
  EXPECT_TRUE(exists(moved));
  EXPECT_TRUE(exists(kept));
}

TEST_F(Leftovers, RemovedOnceThenForgotten) {
  const std::string path = dir.file("fort.1");
  const int fd = create(path, "");
  ASSERT_TRUE(register_leftover(path, fd, Leftover::remove_if_empty));
  ::close(fd);
  remove_leftovers();
  EXPECT_FALSE(exists(path));
  // A file made later under that name is not the run's.
  ::close(create(path, ""));
  remove_leftovers();
  EXPECT_TRUE(exists(path));
}

TEST_F(Leftovers, ARegistryWithoutRoomLeavesTheFileAlone) {
  EXPECT_FALSE(register_leftover(std::string(5000, 'a'), 0, Leftover::remove_always));
  EXPECT_FALSE(register_leftover("", 0, Leftover::remove_always));
  constexpr int files = 100;  // more than the registry holds
  int registered = 0;
  for (int i = 0; i < files; ++i) {
    const std::string path = dir.file("f" + std::to_string(i));
    const int fd = create(path, "");
    registered += register_leftover(path, fd, Leftover::remove_always) ? 1 : 0;
    ::close(fd);
  }
  EXPECT_GE(registered, 3);  // a deck, a journal and a temporary at least
  // A build of many stars: two temporaries for each session under way, one per scan thread.
  EXPECT_GE(registered, 2 * 12 + 3);
  EXPECT_LT(registered, files);
  remove_leftovers();
  int left = 0;
  for (int i = 0; i < files; ++i) left += exists(dir.file("f" + std::to_string(i))) ? 1 : 0;
  EXPECT_EQ(left, files - registered);
}

// Threads registering at once each get an entry of their own: every file is
// removed, none twice forgotten.
TEST_F(Leftovers, ThreadsRegisteringAtOnceEachGetTheirOwnEntry) {
  constexpr int threads = 8;
  constexpr int each = 3;
  std::vector<std::string> paths;
  std::vector<int> fds;
  for (int i = 0; i < threads * each; ++i) {
    paths.push_back(dir.file("t" + std::to_string(i)));
    fds.push_back(create(paths.back(), "written"));
  }
  std::atomic<int> registered{0};
  {
    std::vector<std::jthread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        for (int k = 0; k < each; ++k) {
          const auto i = static_cast<std::size_t>(t * each + k);
          if (register_leftover(paths[i], fds[i], Leftover::remove_always)) ++registered;
        }
      });
    }
  }
  EXPECT_EQ(registered.load(), threads * each);
  remove_leftovers();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_FALSE(exists(paths[i])) << paths[i];
    ::close(fds[i]);
  }
}

// Runs `body` in a child; its wait status.
int in_child(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST_F(Leftovers, ASignalRemovesThemAndEndsTheProcessByItself) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::string path = dir.file("fort.1");
    const std::string kept = dir.file("journal");
    const int status = in_child([&] {
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      const int fd = create(path, "");
      const int kept_fd = create(kept, "PROF\n");
      register_leftover(path, fd, Leftover::remove_if_empty);
      register_leftover(kept, kept_fd, Leftover::remove_if_empty);
      remove_leftovers_on_signals();
      ::raise(signal_number);
      ::_exit(99);  // never reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(kept));
    std::filesystem::remove(kept);
  }
}

// Started under nohup, a hang-up stays ignored; the others still clean up.
TEST_F(Leftovers, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string path = dir.file("fort.1");
  const int status = in_child([&] {
    ::signal(SIGHUP, SIG_IGN);
    const int fd = create(path, "");
    register_leftover(path, fd, Leftover::remove_if_empty);
    remove_leftovers_on_signals();
    ::raise(SIGHUP);
    ::_exit(7);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(exists(path));
}

}  // namespace
}  // namespace ewdeck::textio
