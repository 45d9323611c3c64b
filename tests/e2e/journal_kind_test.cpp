// A journal that is not a regular file (a FIFO, a device, a directory) is
// refused by every run that would use it, before anything is written and
// without ever waiting on it: a FIFO would swallow a session's lines or block
// a run that reads it, a device keeps nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "e2e/support/console.h"
#include "e2e/support/session.h"
#include "e2e/support/two_line_session.h"

namespace e2e {
namespace {

std::set<std::string> names_in(const Session& s) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(JournalKind, AJournalThatIsNotARegularFileIsRefusedBeforeAnythingIsWritten) {
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> make;
    int error;
  };
  const Kind kinds[] = {
      {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, ESPIPE},
      {"device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; }, ESPIPE},
      {"directory", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }, EISDIR},
  };
  struct Run {
    const char* name;
    std::vector<std::string> arguments;
    std::string answers;
  };
  const Run runs[] = {
      {"session", {}, two_line::answers()},
      {"session replaying", {}, script({two_line::star, "1", "0", "", "1", "0", "0", "0", "0", "0", "1"})},
      {"build", {"build", "night.txt"}, ""},
      {"journal", {"journal"}, ""},
  };
  for (const Kind& kind : kinds) {
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(kind.name) + ", " + run.name);
      Session s;
      for (const char* name : {"lines.dat", "model.dat", "night.txt"}) {
        s.put(name, read_file(std::string(EWDECK_SOURCE_DIR) + "/examples/" + name));
      }
      s.env["FORT10"] = "lines.dat";
      ASSERT_TRUE(kind.make(s.path("inplines.dat")));
      const std::set<std::string> before = names_in(s);
      RunOptions options;
      options.env = s.env;
      options.arguments = run.arguments;
      options.script = run.answers;
      options.timeout_seconds = 10;

      const RunResult result = s.run(options);

      EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
      EXPECT_EQ(result.exit_status, 30);
      EXPECT_EQ(result.err, os_reason(kind.error) + severe(30, "open failure, unit 2, file " + s.path("inplines.dat")));
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(names_in(s), before);
    }
  }
}

}  // namespace
}  // namespace e2e
