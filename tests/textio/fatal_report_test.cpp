/*
 * Checks what a run that dies of an I/O error leaves behind: the text on standard error, the exit
 * status, and a journal file that keeps its record. Each report is made in a forked child, so the
 * status is a real process status and the parent can collect the text through a pipe. One test
 * feeds hand-made errors to the report, the other lets a failing open raise one.
 */
#include "textio/fatal_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/files.h"

namespace ewdeck::textio {
namespace {

struct ChildResult {
  std::string standard_error;
  int exit_status = -1;
};

// Runs `body` in a child whose standard error goes to a pipe; the child exits
// with what `body` returns, as main does with the report's status.
ChildResult run_reporting_child(const std::function<int()>& body) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  // Text still buffered at the fork would be copied into the child, where a flush inside `body`
  // would write it a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::dup2(pipe_fds[1], STDERR_FILENO) < 0) ::_exit(250);
    ::close(pipe_fds[1]);
    // Stays the status when `body` throws, which keeps an escaped exception apart from the 250 of
    // a failed redirection.
    int status = 251;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  ChildResult result;
  char chunk[512];
  ssize_t got = 0;
  // End of file comes only once no write end is open, hence the parent closes its own copy first.
  // Reading before waitpid keeps a child with more output than the pipe holds from blocking for
  // good.
  while ((got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0)
    result.standard_error.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal leaves -1 here, which no expected status equals.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

std::string os_line(int error) { return std::string("ewdeck: ") + std::strerror(error) + "\n"; }

struct ReportCase {
  ErrorNumber number;
  int unit;
  std::string path;
  std::optional<int> os_error;
  std::string expected;
  // The error number modulo 256, as a process status has eight bits: 269 - 256 = 13 and 603 - 512
  // = 91.
  int exit_status;
};

TEST(ReportIoError, WritesTheReportAndReturnsTheLowBitsAsStatus) {
  const ReportCase cases[] = {
      {ErrorNumber::file_not_found, 10, "/data/fort.10", ENOENT,
       os_line(ENOENT) + "ewdeck: severe (29): file not found, unit 10, file /data/fort.10\n", 29},
      {ErrorNumber::file_locked, 10, "/data/fort.10", EAGAIN,
       os_line(EAGAIN) +
           "ewdeck: severe (269): Another process has this file locked for shared/exclusive use, unit 10, file "
           "/data/fort.10\n",
       13},
      {ErrorNumber::too_many_open_files, 3, "/w/m.dat", EMFILE,
       os_line(EMFILE) + "ewdeck: severe (603): too many open files\n", 91},
      {ErrorNumber::file_name_error, 3, "\"Unknown\"", std::nullopt,
       "ewdeck: severe (43): file name specification error, unit 3, file \"Unknown\"\n", 43},
      {ErrorNumber::end_of_file, -3, "/dev/pts/0", std::nullopt,
       "ewdeck: severe (24): end-of-file during read, unit -3, file /dev/pts/0\n", 24},
      {ErrorNumber::write_to_read_only, 2, "/w/inplines.dat", std::nullopt,
       "ewdeck: severe (47): write to READONLY file, unit 2, file /w/inplines.dat\n", 47},
  };
  for (const ReportCase& c : cases) {
    const ChildResult result = run_reporting_child([&] {
      Units units;
      return report_io_error(IoError(c.number, c.unit, c.path, c.os_error), units);
    });
    EXPECT_EQ(result.standard_error, c.expected);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.expected;
  }
}

TEST(ReportIoError, AFailedRunKeepsWhatItWroteAndClosesItsUnits) {
  const test_support::TempDir temp;
  const std::string& dir = temp.path();
  const std::string journal = dir + "/inplines.dat";
  const std::string missing = dir + "/model.dat";

  // Relative names resolve against the working directory, as in a real run.
  const std::filesystem::path previous = std::filesystem::current_path();
  // Set before the fork, so that the child inherits it, and put back before the checks.
  std::filesystem::current_path(dir);
  const ChildResult in_dir = run_reporting_child([&] {
    Units units;
    try {
      units.open_unit({2, "inplines.dat", FileStatus::unknown, false, false, std::nullopt});
      units.put_record(2, "LINE", true);
      units.open_unit({3, "  model.dat  ", FileStatus::old_file, false, false, std::nullopt});
    } catch (const IoError& error) {
      const int status = report_io_error(error, units);
      // 99 and 98 are no error's status here: 99 means unit 2 was still connected after the
      // report, 98 that opening the missing file threw nothing.
      return units.find(2) == nullptr ? status : 99;  // every unit closed
    }
    return 98;
  });
  std::filesystem::current_path(previous);

  EXPECT_EQ(in_dir.standard_error,
            os_line(ENOENT) + "ewdeck: severe (29): file not found, unit 3, file " + missing + "\n");
  EXPECT_EQ(in_dir.exit_status, 29);
  // The child leaves through _exit, which flushes no stdio buffers, so the record is here only if
  // it was written out before that.
  EXPECT_EQ(test_support::read_file(journal), "LINE\n");
}

}  // namespace
}  // namespace ewdeck::textio
