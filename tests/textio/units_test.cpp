/*
 * Checks Units against real files, pipes, sockets and terminals, comparing the bytes left on disk
 * and the IoError thrown with what each request must give. Most tests build an OpenRequest, open
 * it on a Units object in a temporary directory of their own, read or write records, and then look
 * at the unit's state through find and at the file itself. What a single process can't show about
 * itself is done in forked children: locks held by someone else, a full descriptor table, the
 * rights of an ordinary user. Those children report by exit status alone, since a failed
 * expectation inside them would not reach the parent. Tests that change process-wide state, such
 * as the mask, the directory, the environment or a limit, put it back before they end.
 */
#include "textio/units.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/files.h"

namespace ewdeck::textio {
namespace {

// Used both as user and as group number when as_ordinary_user gives up root, and as the owner a
// journal is handed to in the test where no copy can be made.
constexpr uid_t nobody = 65534;

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// A plain request: what is not set here keeps OpenRequest's defaults, and the tests switch on
// buffering, locks or copies afterwards on the request returned.
OpenRequest file_unit(int number, std::string_view name, FileStatus status) {
  OpenRequest request;
  request.number = number;
  request.name = name;
  request.status = status;
  return request;
}

// The read-only, shared request on unit 10. With no name given, the open takes the name from
// FORT10 or else fort.10. The record length is only carried along: a record of 170 bytes still
// comes back whole.
OpenRequest line_list(std::optional<std::string_view> name) {
  OpenRequest request;
  request.number = 10;
  request.name = name;
  request.status = FileStatus::old_file;
  request.read_only = true;
  request.shared = true;
  request.record_length = 160;
  return request;
}

// Passes only when the action throws an IoError that matches in all four parts. An empty
// `os_error` is a demand too: the error must then carry no errno at all. An exception of another
// type is not caught here and fails the test through the framework.
void expect_io_error(const std::function<void()>& action, ErrorNumber number, int unit, const std::string& path,
                     std::optional<int> os_error) {
  try {
    action();
    ADD_FAILURE() << "expected error " << static_cast<int>(number);
  } catch (const IoError& error) {
    EXPECT_EQ(static_cast<int>(error.number()), static_cast<int>(number)) << error.what();
    EXPECT_EQ(error.unit(), unit);
    EXPECT_EQ(error.path(), path);
    EXPECT_EQ(error.os_error(), os_error) << error.what();
  }
}

// Runs `body` in a forked child and returns its exit status (-1 when it did not exit).
int run_in_child(const std::function<int()>& body) {
  // The stdio buffers are emptied before the fork, or the child would inherit pending output and
  // could print it a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Whatever the body does, the child has to end in _exit below. Returning from here would run
    // the rest of the test twice, and unwinding would destroy the parent's TempDir along with its
    // files.
    int code = 250;
    try {
      code = body();
    } catch (...) {
      // A status for an escaped exception that no body in these tests returns itself, so that it
      // can't be taken for one of their own codes.
      code = 251;
    }
    ::_exit(code);
  }
  int status = 0;
  // A child killed by a signal has no exit status, so it is reported as -1 and never as a 0 that
  // would look like success.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A child that holds a lock of `type` on byte 1 of `path` until released.
class LockHolder {
 public:
  // The lock is taken in a child because fcntl locks belong to a process: one held by this process
  // would never stand in the way of its own open. Two pipes keep the order. The child reports on
  // `ready` once it has tried the lock, and the constructor returns only after that report, so the
  // test starts with the lock in place.
  LockHolder(const std::string& path, short type) {
    int ready[2];
    int release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      // A write lock needs a descriptor open for writing and a read lock one open for reading, so
      // the mode follows the lock type.
      const int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      lock.l_start = 0;
      lock.l_len = 4;  // covers byte 1
      // A failed open or a refused lock answers 'n', which the parent reports as a failed
      // expectation instead of waiting for a child that never got its lock.
      const char answer = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      // The child sleeps in this read, its lock held, until the parent writes a byte. It has
      // closed its own copy of the writing end, so it also wakes when the parent ends without
      // writing.
      char byte;
      (void)!::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 0;
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "the child could not take its lock";
    ::close(ready[0]);
  }
  ~LockHolder() {
    (void)!::write(release_, "x", 1);
    ::close(release_);
    // Waiting for the child matters beyond tidying up: its lock goes when it exits, so once the
    // destructor has returned the file is free of it.
    int status = 0;
    ::waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

TEST(FileStatus, WordsInAnyCase) {
  EXPECT_EQ(file_status("old"), FileStatus::old_file);
  EXPECT_EQ(file_status("NEW"), FileStatus::new_file);
  EXPECT_EQ(file_status("UnKnown"), FileStatus::unknown);
}

// One row of the status table: the file before the open, the refusal expected if any, and the file
// afterwards. `error` and `os_error` are either both set or both empty. An empty string in
// `before` or `after` means an empty file, which is not the same as no file.
struct StatusCase {
  const char* status;
  std::optional<std::string_view> before;  // none: no file
  std::optional<ErrorNumber> error;
  std::optional<int> os_error;
  std::optional<std::string_view> after;  // none: still no file
};

TEST(OpenUnit, StatusesCreateKeepOrRefuse) {
  const StatusCase cases[] = {
      {"old", std::nullopt, ErrorNumber::file_not_found, ENOENT, std::nullopt},
      {"old", "kept\n", std::nullopt, std::nullopt, "kept\n"},
      {"new", std::nullopt, std::nullopt, std::nullopt, ""},
      {"new", "kept\n", ErrorNumber::cannot_overwrite, EEXIST, "kept\n"},
      {"new", "", ErrorNumber::cannot_overwrite, EEXIST, ""},
      {"unknown", std::nullopt, std::nullopt, std::nullopt, ""},
      {"unknown", "kept\n", std::nullopt, std::nullopt, "kept\n"},
  };
  // The mask is fixed so that the permissions of a created file can be predicted: 0666 without 022
  // is 0644. It belongs to the whole process and is put back after the loop.
  const mode_t old_mask = ::umask(022);
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.before ? " existing" : " missing"));
    TempDir dir;
    const std::string path = dir.file("fort.3");
    if (c.before) write_file(path, *c.before);
    Units units;
    const OpenRequest absolute = file_unit(3, path, file_status(c.status));
    if (c.error) {
      expect_io_error([&] { units.open_unit(absolute); }, *c.error, 3, path, c.os_error);
      // A refused open leaves nothing behind under that unit number.
      EXPECT_EQ(units.find(3), nullptr);
    } else {
      units.open_unit(absolute);
      ASSERT_NE(units.find(3), nullptr);
      EXPECT_EQ(units.find(3)->path, path);
      EXPECT_FALSE(units.find(3)->read_only);
      // Every successful open of a regular file here arms the cut at position 0, even when the
      // file was there before. That is why a first write with nothing read replaces the whole
      // content.
      EXPECT_TRUE(units.find(3)->cut_on_next_write);
      EXPECT_EQ(units.find(3)->position, 0);
      units.close_unit(3);
    }
    // This also proves that a refused "old" open has not created the file it failed to find.
    EXPECT_EQ(std::filesystem::exists(path), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(read_file(path), *c.after);
    }
    // The permissions are checked only where the open itself made the file; one that existed keeps
    // those it had.
    if (!c.before && c.after) {
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0644u) << "0666 less the mask";
    }
  }
  ::umask(old_mask);
}

TEST(OpenUnit, DefaultNamesComeFromTheEnvironmentOrFortN) {
  TempDir dir;
  // Default names are relative, so the test moves into its own directory, where no fort.N of the
  // caller can be found or created. The old directory is restored at the end.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ::unsetenv("FORT1");
  ::unsetenv("FORT10");

  Units units;
  OpenRequest deck;
  deck.number = 1;
  deck.status = FileStatus::new_file;
  units.open_unit(deck);
  EXPECT_EQ(units.find(1)->path, dir.file("fort.1"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("fort.1")));
  units.close_unit(1);
  // The second run finds the deck of the first.
  expect_io_error([&] { units.open_unit(deck); }, ErrorNumber::cannot_overwrite, 1, dir.file("fort.1"), EEXIST);

  // The error names the default path that was tried, in full, although the request gave no name.
  expect_io_error([&] { units.open_unit(line_list(std::nullopt)); }, ErrorNumber::file_not_found, 10,
                  dir.file("fort.10"), ENOENT);

  write_file(dir.file("lines.txt"), "line\n");
  ::setenv("FORT10", dir.file("lines.txt").c_str(), 1);
  ::setenv("FORT1", "deck.txt", 1);
  // The variables are read at each open, not once at the start: the same request that failed above
  // now succeeds. FORT10 holds an absolute path, which is used as it is, while the relative
  // deck.txt in FORT1 is completed with the current directory.
  units.open_unit(line_list(std::nullopt));
  EXPECT_EQ(units.find(10)->path, dir.file("lines.txt"));
  EXPECT_EQ(units.fetch_record(10), "line");
  units.open_unit(deck);
  EXPECT_EQ(units.find(1)->path, dir.file("deck.txt"));

  ::setenv("FORT1", "   ", 1);
  // A variable holding only blanks counts as a name, and a bad one. The open fails instead of
  // falling back to fort.1, and with no path to show the error says "Unknown".
  expect_io_error([&] { units.open_unit(deck); }, ErrorNumber::file_name_error, 1, "\"Unknown\"", std::nullopt);
  // A unit opened with a name never looks at the environment.
  units.open_unit(file_unit(2, "  inplines.dat  ", FileStatus::unknown));
  // The blanks around a given name are dropped before it is completed with the current directory.
  EXPECT_EQ(units.find(2)->path, dir.file("inplines.dat"));

  ::unsetenv("FORT1");
  ::unsetenv("FORT10");
  units.close_all_quietly();
  std::filesystem::current_path(previous);
}

TEST(OpenUnit, RefusalsMapToTheirErrorNumbers) {
  TempDir dir;
  write_file(dir.file("plain"), "x\n");
  std::filesystem::create_directory(dir.file("sub"));

  // A socket file cannot be opened: no device behind it.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.file("sock");
  // The path field of a socket address has a small fixed size. A temporary directory with a very
  // long path must stop the test here, before the copy below would write past the field; the copy
  // takes the closing zero byte as well.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is enough to create the socket file. Nothing has to listen on it for an open of that
  // path to fail with ENXIO.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // A single name of 300 characters is longer than the 255 bytes common file systems allow, so it
  // is the name that is refused and not the directory.
  const std::string too_long = dir.file(std::string(300, 'n'));
  // `shown` is the path the error must carry. It differs from `name` only for the empty and the
  // blank name, which are both reported as "Unknown".
  struct Case {
    std::string name;
    FileStatus status;
    ErrorNumber error;
    std::string shown;
    std::optional<int> os_error;
  };
  // The errno chooses the error number. Using the file `plain` as a directory gives ENOTDIR and so
  // a name error, whereas a directory that does not exist gives ENOENT and file_not_found, even
  // with status unknown: such an open may create a file but not the directory above it.
  const Case cases[] = {
      {"", FileStatus::unknown, ErrorNumber::file_name_error, "\"Unknown\"", std::nullopt},
      {std::string(80, ' '), FileStatus::old_file, ErrorNumber::file_name_error, "\"Unknown\"", std::nullopt},
      {dir.file("plain/x"), FileStatus::unknown, ErrorNumber::file_name_error, dir.file("plain/x"), ENOTDIR},
      {too_long, FileStatus::unknown, ErrorNumber::file_name_error, too_long, ENAMETOOLONG},
      {socket_path, FileStatus::old_file, ErrorNumber::no_such_device, socket_path, ENXIO},
      {dir.file("sub"), FileStatus::old_file, ErrorNumber::open_failure, dir.file("sub"), EISDIR},
      {dir.file("none/x"), FileStatus::unknown, ErrorNumber::file_not_found, dir.file("none/x"), ENOENT},
  };
  for (const Case& c : cases) {
    Units units;
    expect_io_error([&] { units.open_unit(file_unit(3, c.name, c.status)); }, c.error, 3, c.shown, c.os_error);
  }
  ::close(sock);
}

// The sanitizer runtimes need descriptors of their own to check memory, so
// with none left they report false errors.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
// Clang answers through __has_feature, asked only when the macro tested first is not defined.
constexpr bool sanitized_build = __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer);
#else
constexpr bool sanitized_build = false;
#endif

TEST(OpenUnit, NoDescriptorLeftGives603) {
  if (sanitized_build) GTEST_SKIP() << "the sanitizers need free descriptors";
  TempDir dir;
  write_file(dir.file("m.dat"), "x\n");
  // The limit is lowered in a child so that the test program keeps its own descriptors. The file
  // is written beforehand, while descriptors are still to be had. Of the exit codes, 2 means the
  // limit could not be set, 3 the wrong error and 4 an open that succeeded.
  const int status = run_in_child([&] {
    const rlimit low{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 2;
    // Duplicating descriptor 0 until it fails fills every free place below the limit, so the next
    // open meets EMFILE.
    while (::dup(0) >= 0) {
    }
    Units units;
    try {
      units.open_unit(file_unit(3, dir.file("m.dat"), FileStatus::old_file));
    } catch (const IoError& error) {
      return error.number() == ErrorNumber::too_many_open_files && error.os_error() == EMFILE ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(status, 0);
}

TEST(FetchRecord, FileRecordsAndRepeatedEndOfFile) {
  TempDir dir;
  const std::string wide(170, 'w');
  // Three kinds of record in one file: one ended by CR LF, whose CR must not show in the record,
  // one of 170 bytes, longer than the record length of 160, and a last one with no line feed.
  write_file(dir.file("fort.10"), "first\r\n" + wide + "\nlast");
  Units units;
  units.open_unit(line_list(dir.file("fort.10")));
  const UnitState* state = units.find(10);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->read_only);
  EXPECT_TRUE(state->locked);
  EXPECT_EQ(state->record_length, 160);

  EXPECT_EQ(units.fetch_record(10), "first");
  EXPECT_EQ(units.fetch_record(10), wide) << "the record length cuts nothing";
  EXPECT_EQ(units.fetch_record(10), "last");
  EXPECT_EQ(units.fetch_record(10), std::nullopt);
  EXPECT_EQ(units.fetch_record(10), std::nullopt);
  // The position counts bytes of the file, line ends included: 7 for "first" with CR LF, 171 for
  // the wide record with its line feed and 4 for "last", together 182. Reading again at the end of
  // the file does not move it.
  EXPECT_EQ(units.find(10)->position, 7 + 171 + 4);

  units.rewind_unit(10);
  EXPECT_EQ(units.fetch_record(10), "first");
  // The refusal carries no errno, and the file is compared afterwards to show that not a byte has
  // changed.
  expect_io_error([&] { units.put_record(10, "no", true); }, ErrorNumber::write_to_read_only, 10, dir.file("fort.10"),
                  std::nullopt);
  EXPECT_EQ(read_file(dir.file("fort.10")), "first\r\n" + wide + "\nlast");
}

// A script for one unit: write `before`, fetch `reads` records, rewind if asked, put each of
// `writes` with a line feed, and expect `after`. Three tests run the same table, so a new row is
// checked with single records, with records put all at once and on a file whose end is known.
struct WriteCase {
  const char* what;
  std::string before;
  int reads;  // records fetched before writing (end of file counts as one)
  bool rewind_first;
  std::vector<std::string> writes;
  std::string after;
};

// In the second row one read leaves the position at 2, after "a\n". X is written there and the
// rest is cut, giving "a\nX\n", and Y then follows without a cut. With "a\nb" it matters how far
// the reading went: after two reads b is kept and gets its missing line feed before c, but after
// one read c takes its place.
const WriteCase write_cases[] = {
    {"nothing read: replaces the file", "a\nb\nc\n", 0, false, {"X"}, "X\n"},
    {"after part of the file: keeps what was read", "a\nb\nc\n", 1, false, {"X", "Y"}, "a\nX\nY\n"},
    {"after end of file: appends", "a\nb\n", 3, false, {"c"}, "a\nb\nc\n"},
    {"after an unterminated last line: ends it first", "a\nb", 3, false, {"c", "d"}, "a\nb\nc\nd\n"},
    {"unterminated line read but not to end of file", "a\nb", 2, false, {"c"}, "a\nb\nc\n"},
    {"a record before the unterminated one", "a\nb", 1, false, {"c"}, "a\nc\n"},
    {"after a rewind: cut again", "a\nb\nc\n", 4, true, {"R"}, "R\n"},
    {"empty file", "", 1, false, {"one"}, "one\n"},
};

// Record by record, and gathered for large writes: the file ends the same.
TEST(PutRecord, WritesAtThePositionAndCutsOnce) {
  for (const bool buffered : {false, true}) {
    for (const WriteCase& c : write_cases) {
      SCOPED_TRACE(std::string(c.what) + (buffered ? ", buffered" : ""));
      TempDir dir;
      const std::string path = dir.file("inplines.dat");
      write_file(path, c.before);
      Units units;
      OpenRequest request = file_unit(2, path, FileStatus::unknown);
      request.buffered_writes = buffered;
      units.open_unit(request);
      for (int i = 0; i < c.reads; ++i) units.fetch_record(2);
      if (c.rewind_first) units.rewind_unit(2);
      for (const std::string& record : c.writes) units.put_record(2, record, true);
      // Record by record, everything is in the file while the unit is still open.
      if (!buffered) {
        EXPECT_EQ(read_file(path), c.after);
      }
      // The position runs ahead of the file when writes are gathered: before the close it already
      // counts bytes that may not have been sent.
      EXPECT_EQ(units.find(2)->position, static_cast<std::int64_t>(c.after.size()));
      units.close_unit(2);
      EXPECT_EQ(read_file(path), c.after);
    }
  }
}

// Records edited beforehand, put all at once, end the file as put_record
// gives them one by one: on a unit that gathers, after a read, after a
// rewind; and past the bytes gathered for one write, in the same writes.
TEST(PutRecords, AsPutRecordPutsThemOneByOne) {
  // The 900 records have lengths from 0 to 96, so empty ones are among them. With their line feeds
  // they come to 43155 bytes, more than is gathered for one write, so a gathering unit has to send
  // in the middle of the run.
  std::vector<std::string> long_writes;
  for (int i = 0; i < 900; ++i)
    long_writes.push_back(std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
  std::vector<WriteCase> cases(std::begin(write_cases), std::end(write_cases));
  // The empty `after` marks a row with no fixed expectation. It is held only against the result of
  // the other way of writing.
  cases.push_back({"many records, more than one write gathers", "old\n", 0, false, long_writes, ""});
  for (const bool buffered : {false, true}) {
    for (const WriteCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (buffered ? ", buffered" : ""));
      // Runs the whole case in a fresh directory and returns the position, the file while the unit
      // is still open and the file after the close. The middle value is what shows that both ways
      // send their gathered bytes at the same points.
      const auto written = [&](bool all_at_once) {
        TempDir dir;
        const std::string path = dir.file("inplines.dat");
        write_file(path, c.before);
        Units units;
        OpenRequest request = file_unit(2, path, FileStatus::unknown);
        request.buffered_writes = buffered;
        units.open_unit(request);
        for (int i = 0; i < c.reads; ++i) units.fetch_record(2);
        if (c.rewind_first) units.rewind_unit(2);
        std::string records;
        for (const std::string& record : c.writes) {
          if (all_at_once) {
            // put_records takes text in which each record already has its line feed; put_record
            // adds it itself when its last argument is true.
            records += record + '\n';
          } else {
            units.put_record(2, record, true);
          }
        }
        if (all_at_once) units.put_records(2, records);
        const std::int64_t position = units.find(2)->position;
        const std::string before_close = read_file(path);
        units.close_unit(2);
        return std::make_tuple(position, before_close, read_file(path));
      };
      const auto one_by_one = written(false);
      EXPECT_EQ(written(true), one_by_one);
      if (!c.after.empty()) {
        EXPECT_EQ(std::get<2>(one_by_one), c.after);
      }
    }
  }
}

// Gathered records reach the file by the close at the latest; a read on the
// unit sees every record written before it.
TEST(BufferedWrites, AReadOrAReturnSendsWhatWasGathered) {
  TempDir dir;
  const std::string path = dir.file("fort.1");
  write_file(path, "A\nB\nC\nD\n");
  Units units;
  OpenRequest request = file_unit(1, path, FileStatus::unknown);
  request.buffered_writes = true;
  units.open_unit(request);
  EXPECT_EQ(units.fetch_record(1), "A");
  const UnitMark mark = units.mark(1);
  units.put_record(1, "X", true);
  units.put_record(1, "Y", true);
  EXPECT_EQ(read_file(path), "A\nB\nC\nD\n") << "nothing written yet";
  // The read makes the unit send X and Y first, and the cut after them removes C and D. What would
  // have been the next record is gone, so the read finds the end of the file.
  EXPECT_EQ(units.fetch_record(1), std::nullopt) << "the read sees the cut after Y";
  units.return_to(1, mark);
  EXPECT_EQ(units.fetch_record(1), "X");
  // Having read X, the unit stands at byte 4, and returning to the mark has armed the cut again.
  // The long record therefore replaces Y and appears in the file without waiting for a close.
  units.put_record(1, std::string(20000, 'z'), true);  // more than is gathered: written at once
  EXPECT_EQ(read_file(path), "A\nX\n" + std::string(20000, 'z') + "\n");
  // This short record is gathered again and put without a line feed. Only end_run brings it to the
  // file, and it adds nothing after it.
  units.put_record(1, "end", false);
  units.end_run();
  EXPECT_EQ(read_file(path), "A\nX\n" + std::string(20000, 'z') + "\nend");
}

TEST(BufferedWrites, ARefusedWriteFailsWith38WhenTheRecordsAreSent) {
  TempDir dir;
  const std::string path = dir.file("fort.1");
  Units units;
  OpenRequest request = file_unit(1, path, FileStatus::new_file);
  request.buffered_writes = true;
  units.open_unit(request);
  rlimit small{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &small), 0);
  const rlimit before = small;
  // Only the soft limit is lowered, since an ordinary user may raise that one again up to the hard
  // limit. A write beyond the limit also raises SIGXFSZ, which would end the test program, so the
  // signal is ignored and the write fails with EFBIG instead.
  small.rlim_cur = 10;
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  units.put_record(1, "1234", true);
  units.put_record(1, "5678901234", true);  // only part of it fits
  // Both puts succeed because they only gather. The records make 5 and 11 bytes, 16 in all against
  // a limit of 10, so the failure comes out at the close, which callers must therefore be ready to
  // see fail.
  expect_io_error([&] { units.close_unit(1); }, ErrorNumber::write_error, 1, path, EFBIG);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(read_file(path), "") << "no part of the records is left";
}

TEST(PutRecord, TheCutHappensOnlyAtTheFirstWrite) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "a\nb\nc\n");
  Units units;
  units.open_unit(file_unit(2, path, FileStatus::unknown));
  units.fetch_record(2);
  units.put_record(2, "X", true);
  EXPECT_FALSE(units.find(2)->cut_on_next_write);
  // Someone else lengthens the file: the second write must not cut it.
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more << "zzzzzz\n";
  }
  units.put_record(2, "Y", true);
  // The first write left 4 bytes, "a\nX\n", and the other writer appended 7. Y and its line feed
  // go in at byte 4 over two of the six z, and the remaining four stay because no second cut is
  // made.
  EXPECT_EQ(read_file(path), "a\nX\nY\nzzzz\n");
}

TEST(PutRecord, ARewindArmsTheCutAgain) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "a\nb\nc\n");
  Units units;
  units.open_unit(file_unit(2, path, FileStatus::unknown));
  units.fetch_record(2);
  units.put_record(2, "X", true);
  ASSERT_EQ(read_file(path), "a\nX\n");
  units.rewind_unit(2);
  // Rewinding moves the position only. The file keeps its content until the next write, which then
  // cuts everything after R.
  EXPECT_EQ(units.find(2)->position, 0);
  units.put_record(2, "R", true);
  EXPECT_EQ(read_file(path), "R\n");
}

// A file noted as the run's own, on a descriptor of its own, for as long as it lives.
class OwnFile {
 public:
  // The descriptor stays open for as long as the file is noted, so the inode can't be freed and
  // given to another file in the meantime.
  explicit OwnFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) { note_own_file(fd_); }
  ~OwnFile() {
    // The note goes before the descriptor is closed. The other way round, the number would no
    // longer refer to this file when it is to be forgotten.
    forget_own_file(fd_);
    ::close(fd_);
  }
  // A copy would forget and close the same descriptor a second time.
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

 private:
  int fd_;
};

// The cut spared where a file's end is known leaves every file as the cut
// made everywhere does: the same writes on the run's own file end it the same.
TEST(PutRecord, AFileWhoseEndIsKnownEndsAsAnyOther) {
  for (const bool buffered : {false, true}) {
    for (const WriteCase& c : write_cases) {
      SCOPED_TRACE(std::string(c.what) + (buffered ? ", buffered" : ""));
      TempDir dir;
      const std::string path = dir.file("inplines.dat");
      write_file(path, c.before);
      // The file must be noted before the unit is opened, because the open is where known_end is
      // set.
      const OwnFile noted(path);
      Units units;
      OpenRequest request = file_unit(2, path, FileStatus::old_file);
      request.buffered_writes = buffered;
      units.open_unit(request);
      ASSERT_EQ(units.find(2)->known_end, static_cast<std::int64_t>(c.before.size()));
      for (int i = 0; i < c.reads; ++i) units.fetch_record(2);
      if (c.rewind_first) units.rewind_unit(2);
      for (const std::string& record : c.writes) units.put_record(2, record, true);
      if (!buffered) {
        EXPECT_EQ(read_file(path), c.after);
        // Each write that goes out moves the known end along with the file. If it fell behind, a
        // later write could wrongly spare a cut or make one in the wrong place.
        EXPECT_EQ(units.find(2)->known_end, static_cast<std::int64_t>(c.after.size()));
      }
      units.close_unit(2);
      EXPECT_EQ(read_file(path), c.after);
    }
  }
}

// Which first writes are spared their cut: only those to the run's own
// file, the first unit opened on it. Seen by bytes another descriptor puts
// in the file after the open, which only a cut removes: no own file is ever
// written so, but any file that might be must be cut as ever.
TEST(PutRecord, OnlyAFileNothingElseWritesIsLeftUncut) {
  struct Case {
    const char* what;
    bool exists;  // an empty file there before the open
    FileStatus status;
    bool exclusive;
    bool own;
    bool opened_before;  // another unit was opened on the own file first
    bool cut;
  };
  const Case cases[] = {
      {"created by the open and held exclusively", false, FileStatus::new_file, true, false, false, true},
      {"created by an unknown open and held exclusively", false, FileStatus::unknown, true, false, false, true},
      {"created by the open, held by no lock", false, FileStatus::new_file, false, false, false, true},
      {"there before, held exclusively", true, FileStatus::unknown, true, false, false, true},
      {"there before, opened as old", true, FileStatus::old_file, false, false, false, true},
      {"the run's own file", true, FileStatus::old_file, false, true, false, false},
      {"the run's own file, a unit opened on it before", true, FileStatus::old_file, false, true, true, true},
  };
  for (const bool buffered : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (buffered ? ", buffered" : ""));
      TempDir dir;
      const std::string path = dir.file("inplines.dat");
      if (c.exists) write_file(path, "");
      // Declared before the Units object, so that the note outlives every unit opened on the file.
      std::optional<OwnFile> noted;
      if (c.own) noted.emplace(path);
      Units units;
      // Opening one unit is enough to use up the exception. It writes nothing and is closed again,
      // yet the next unit on the file must make its cut.
      if (c.opened_before) {
        units.open_unit(file_unit(3, path, FileStatus::old_file));
        units.close_unit(3);
      }
      OpenRequest request = file_unit(2, path, c.status);
      request.exclusive = c.exclusive;
      request.buffered_writes = buffered;
      units.open_unit(request);
      // Stands for bytes from elsewhere that arrive after the unit has settled what it knows about
      // the file's end.
      write_file(path, "another writer\n");
      units.put_record(2, "ab", true);
      units.close_unit(2);
      // "ab" and its line feed take 3 bytes and cover "ano" of "another writer". With a cut
      // nothing follows them; without one "ther writer" is still there.
      EXPECT_EQ(read_file(path), c.cut ? "ab\n" : "ab\nther writer\n");
    }
  }
}

// A file forgotten is no longer the run's own: its inode may be another's.
TEST(PutRecord, AForgottenOwnFileHasNoKnownEnd) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "a\nb\n");
  { const OwnFile noted(path); }
  Units units;
  units.open_unit(file_unit(2, path, FileStatus::old_file));
  EXPECT_EQ(units.find(2)->known_end, std::nullopt);
}

TEST(PutRecord, WriteAfterReadsOnTheSameUnitThenReadOn) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "a\nb\n");
  Units units;
  units.open_unit(file_unit(2, path, FileStatus::unknown));
  EXPECT_EQ(units.fetch_record(2), "a");
  units.put_record(2, "new", true);
  // The new record was written at byte 2 and the file cut behind it, so reading on does not find
  // the old b.
  EXPECT_EQ(units.fetch_record(2), std::nullopt) << "the cut removed b";
  units.put_record(2, "prompt", false);
  units.close_unit(2);
  EXPECT_EQ(read_file(path), "a\nnew\nprompt") << "closing adds nothing";
}

TEST(MarkAndReturn, ComingBackCutsAfterTheNextWrite) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "A\nB\nC\nD\n");
  Units units;
  units.open_unit(file_unit(2, path, FileStatus::unknown));
  EXPECT_EQ(units.fetch_record(2), "A");
  const UnitMark mark = units.mark(2);
  EXPECT_EQ(mark.position, 2);
  EXPECT_EQ(units.fetch_record(2), "B");
  EXPECT_EQ(units.fetch_record(2), "C");
  units.put_record(2, "cut here", true);  // uses up the cut armed at the opening
  ASSERT_EQ(read_file(path), "A\nB\nC\ncut here\n");

  // Returning restores the position and arms the cut, but does not undo the writes made since the
  // mark. B is still read from the file because it was never overwritten, and the same mark can be
  // used again.
  units.return_to(2, mark);
  EXPECT_TRUE(units.find(2)->cut_on_next_write);
  EXPECT_EQ(units.fetch_record(2), "B") << "reading goes on from the mark";
  units.return_to(2, mark);
  // Written at byte 2 with the cut armed once more, X removes B, C and the record put after them
  // in a single step.
  units.put_record(2, "X", true);
  EXPECT_EQ(read_file(path), "A\nX\n");
}

TEST(RewindAndClose, UnitsNotOpenAreLeftAlone) {
  Units units;
  // Rewinding or closing a unit that is not open does nothing, whereas a record put on one would
  // be lost and is therefore an error.
  EXPECT_NO_THROW(units.rewind_unit(3));
  EXPECT_NO_THROW(units.close_unit(3));
  expect_io_error([&] { units.put_record(1, "x", true); }, ErrorNumber::open_failure, 1, "\"Unknown\"", std::nullopt);
}

TEST(RewindAndClose, ARewindOfAPipeFailsWith20) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Units units;
  // The request is for reading and writing, and on Linux a pipe opened that way does not wait for
  // another process at its other end. The unit can thus read back what it wrote itself.
  units.open_unit(file_unit(3, fifo, FileStatus::old_file));
  EXPECT_FALSE(units.find(3)->cut_on_next_write) << "only regular files are cut";
  units.put_record(3, "through the pipe", true);
  EXPECT_EQ(units.fetch_record(3), "through the pipe");
  expect_io_error([&] { units.rewind_unit(3); }, ErrorNumber::rewind_error, 3, fifo, ESPIPE);
}

TEST(RewindAndClose, EndRunClosesEverythingAndKeepsTheFiles) {
  TempDir dir;
  write_file(dir.file("fort.10"), "l\n");
  // One pipe serves as both console streams, so the prompt written to the output can be read back
  // from the input end once the units are gone.
  int console[2];
  ASSERT_EQ(::pipe(console), 0);
  {
    Units units(console[0], console[1]);
    units.open_unit(file_unit(2, dir.file("inplines.dat"), FileStatus::unknown));
    units.open_unit(line_list(dir.file("fort.10")));
    units.put_record(2, "LINE", true);
    units.put_record(console_output_unit, "Prompt? ", false);
    EXPECT_EQ(units.end_run(), 0);
    // After end_run no unit is open any more: neither the console units, nor those opened here,
    // nor the numbers that were never in use.
    for (const int unit : {console_input_unit, console_output_unit, 1, 2, 3, 10}) EXPECT_EQ(units.find(unit), nullptr);
  }
  EXPECT_EQ(read_file(dir.file("inplines.dat")), "LINE\n");
  EXPECT_EQ(read_file(dir.file("fort.10")), "l\n");
  // The console descriptors are never closed.
  EXPECT_NE(::fcntl(console[0], F_GETFD), -1);
  // F_GETFD fails on a closed descriptor, which makes it a check that Units has left both
  // descriptors to their owner.
  EXPECT_NE(::fcntl(console[1], F_GETFD), -1);
  char prompt[16] = {};
  // The prompt is 8 bytes with its trailing blank and without a line feed. The buffer was zeroed,
  // so it ends as a C string.
  EXPECT_EQ(::read(console[0], prompt, sizeof prompt), 8);
  EXPECT_STREQ(prompt, "Prompt? ");
  ::close(console[0]);
  ::close(console[1]);
}

TEST(Lock, AWriteLockElsewhereGives269) {
  TempDir dir;
  const std::string path = dir.file("fort.10");
  write_file(path, "line list\n");
  LockHolder holder(path, F_WRLCK);
  Units units;
  // Written out because expect_io_error compares with a single errno, and POSIX lets a refused
  // fcntl lock give either EAGAIN or EACCES.
  try {
    units.open_unit(line_list(path));
    ADD_FAILURE() << "the open must be refused";
  } catch (const IoError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::file_locked);
    EXPECT_EQ(error.path(), path);
    ASSERT_TRUE(error.os_error().has_value()) << "the refused lock has an operating-system reason";
    EXPECT_TRUE(*error.os_error() == EAGAIN || *error.os_error() == EACCES);
  }
  EXPECT_EQ(units.find(10), nullptr);
}

TEST(Lock, OtherReadersAreNotDisturbedAndCloseReleases) {
  TempDir dir;
  const std::string path = dir.file("fort.10");
  write_file(path, "line list\n");
  Units units;
  {
    LockHolder reader(path, F_RDLCK);
    units.open_unit(line_list(path));
    EXPECT_EQ(units.fetch_record(10), "line list");
  }
  // Asks for a write lock on byte 1, the one the shared open locks, and returns 0 when it gets it.
  // It must run in a child: this process never conflicts with its own fcntl locks, and closing any
  // descriptor of the file here would drop them.
  const auto try_write_lock = [&] {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1;
  };
  EXPECT_EQ(run_in_child(try_write_lock), 1) << "our read lock keeps writers out";
  units.close_unit(10);
  EXPECT_EQ(run_in_child(try_write_lock), 0) << "closing releases the lock";
}

// Permission checks are meaningless for root, which passes them by privilege:
// the child becomes an ordinary user first.
int as_ordinary_user(const std::function<int()>& body) {
  return run_in_child([&] {
    // The group is changed first, because once the user is no longer root the process may not
    // change it. If either step fails the child returns 200 and the body is not run with root's
    // rights. A caller who is not root goes straight to the body.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) return 200;
    return body();
  });
}

// A request as for a session's journal: held by one run at a time, and copied before a write loses
// any of its bytes.
OpenRequest journal(const std::string& path) {
  OpenRequest request = file_unit(2, path, FileStatus::unknown);
  request.exclusive = true;
  request.backup_before_cut = true;
  return request;
}

// flock locks belong to the open file, so a second open in this process
// stands for a second run as well as a child would.
TEST(Lock, TheExclusiveLockAdmitsOneHolderUntilItCloses) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  Units first;
  Units second;
  first.open_unit(journal(path));
  // The refusal comes from the flock lock, hence EWOULDBLOCK, and unlike the fcntl lock it works
  // between two Units objects of the same process.
  expect_io_error([&] { second.open_unit(journal(path)); }, ErrorNumber::file_locked, 2, path, EWOULDBLOCK);
  EXPECT_EQ(second.find(2), nullptr);
  // A unit opened without asking for the lock is not stopped by it.
  second.open_unit(file_unit(3, path, FileStatus::old_file));
  second.close_unit(3);

  first.close_unit(2);
  second.open_unit(journal(path));
  EXPECT_TRUE(second.find(2)->exclusive);
}

TEST(Lock, AJournalThatMayOnlyBeReadIsStillLocked) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "PROF\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The ordinary user has to pass through the directory to reach the file, so everyone is given
  // search permission on it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const int status = as_ordinary_user([&] {
    Units first;
    Units second;
    first.open_unit(journal(path));
    // The file can't be opened for writing, so the first unit must have fallen back to reading.
    // The codes tell a unit that is not read-only (2) from a wrong error (3) and from a second
    // open that was let in (4).
    if (!first.find(2)->read_only) return 2;
    try {
      second.open_unit(journal(path));
    } catch (const IoError& error) {
      return error.number() == ErrorNumber::file_locked ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(status, 0);
}

// Before the first write that would cut or overwrite bytes the whole file is
// kept beside it; appending, or writing again after that, keeps nothing.
TEST(KeepBeforeCut, OnlyAWriteThatWouldLoseBytesIsPrecededByACopy) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  const std::string backup = path + "~";
  write_file(path, "LINE\n 1\nPROF\nlast");
  Units units;
  units.open_unit(journal(path));
  EXPECT_EQ(units.fetch_record(2), "LINE");
  // The count is of all the records in the file, not of those still to be lost: LINE, 1, PROF and
  // last make 4, although one has been read already. The copy likewise holds the whole file from
  // its first byte.
  EXPECT_EQ(units.keep_before_cut(2), (KeptCopy{4, backup}));  // the last record has no line feed
  EXPECT_EQ(read_file(backup), "LINE\n 1\nPROF\nlast");
  units.put_record(2, "AVER", true);
  EXPECT_EQ(read_file(path), "LINE\nAVER\n");
  // The first copy is removed so that any new one would show up in the checks that follow.
  std::filesystem::remove(backup);
  EXPECT_EQ(units.keep_before_cut(2), std::nullopt) << "the first write has cut: nothing lies beyond";
  EXPECT_FALSE(std::filesystem::exists(backup));

  // Read to its end, the file is only appended to.
  units.close_unit(2);
  units.open_unit(journal(path));
  // Reading on until no record comes puts the position at the end of the file, where a write can't
  // lose anything.
  while (units.fetch_record(2)) {
  }
  EXPECT_EQ(units.keep_before_cut(2), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(backup));

  // A unit opened without asking for copies (a build's temporary journal,
  // whose old content the build keeps itself) gets none.
  units.close_unit(2);
  OpenRequest uncopied = journal(path);
  uncopied.backup_before_cut = false;
  units.open_unit(uncopied);
  EXPECT_EQ(units.keep_before_cut(2), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(backup));
}

std::size_t files_in(const TempDir& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()));
}

// The copy may be read by whoever may read the file, but it is only a copy:
// a journal that is also a set-user-ID or set-group-ID program (or sticky)
// must not become one owned by whoever runs the session.
TEST(KeepBeforeCut, TheCopyHasTheFilesPermissionBitsOnly) {
  struct Case {
    mode_t journal;
    mode_t copy;
  };
  // Only the nine read, write and execute bits are carried over: 06750 becomes 0750 and the sticky
  // 01644 becomes 0644. The modes with nothing above those bits are there to show that they pass
  // unchanged.
  constexpr Case cases[] = {{0640, 0640}, {0600, 0600}, {04755, 0755}, {02755, 0755}, {06750, 0750}, {01644, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    TempDir dir;
    const std::string path = dir.file("inplines.dat");
    write_file(path, "PROF\n");
    ASSERT_EQ(::chmod(path.c_str(), c.journal), 0);
    Units units;
    units.open_unit(journal(path));
    EXPECT_EQ(units.keep_before_cut(2), (KeptCopy{1, path + "~"}));
    struct stat info {};
    ASSERT_EQ(::stat((path + "~").c_str(), &info), 0);
    // The mask takes in the three special bits as well, or a copy that had kept one of them would
    // pass.
    EXPECT_EQ(info.st_mode & 07777, c.copy);
  }
}

// A copy never replaces one that holds other bytes: the first is NAME~, each
// later one takes the number after the highest there, gaps left as they are;
// a newest copy that holds the same bytes already is named again.
TEST(KeepBeforeCut, ACopyNeverReplacesAnotherThatHoldsOtherBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> copies;  // ending after the journal's name, contents
    std::string kept;                                         // the ending of the copy named
    bool made;                                                // a new copy was written
  };
  // With ~, .~1~ and .~4~ there, the next is .~5~ and the gap at 2 stays. Only the newest copy is
  // compared: when ~ holds the same bytes but .~1~ does not, a new .~2~ is made. Endings with a
  // leading zero, a letter or no digit don't count as copies, nor does the largest 64-bit number,
  // which has no successor.
  const Case cases[] = {
      {"no copy yet", {}, "~", true},
      {"an older copy", {{"~", "older\n"}}, ".~1~", true},
      {"numbered ones with a gap", {{"~", "a\n"}, {".~1~", "b\n"}, {".~4~", "c\n"}}, ".~5~", true},
      {"numbered without the first", {{".~2~", "b\n"}}, ".~3~", true},
      {"the newest holds the same", {{"~", "a\n"}, {".~1~", "PROF\n"}}, ".~1~", false},
      {"only an older one holds the same", {{"~", "PROF\n"}, {".~1~", "b\n"}}, ".~2~", true},
      {"the same bytes in NAME~", {{"~", "PROF\n"}}, "~", false},
      {"the same bytes and one more", {{"~", "PROF\nPROF\n"}}, ".~1~", true},
      {"a prefix of the same", {{"~", "PR"}}, ".~1~", true},
      {"names that are not copies", {{".~0~", "x"}, {".~01~", "x"}, {".~1x~", "x"}, {".~~", "x"}}, "~", true},
      {"a number too high to follow", {{".~9223372036854775807~", "x"}}, "~", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("inplines.dat");
    write_file(path, "PROF\n");
    for (const auto& [ending, contents] : c.copies) write_file(path + ending, contents);
    Units units;
    units.open_unit(journal(path));
    EXPECT_EQ(units.keep_before_cut(2), (KeptCopy{1, path + c.kept}));
    EXPECT_EQ(read_file(path + c.kept), "PROF\n");
    for (const auto& [ending, contents] : c.copies) {
      if (ending != c.kept) {
        EXPECT_EQ(read_file(path + ending), contents) << ending;
      }
    }
    // The journal, the copies that were there and at most one new one: any helper file left over
    // while copying would raise the count.
    EXPECT_EQ(files_in(dir), 1 + c.copies.size() + (c.made ? 1 : 0));  // no temporary stays
  }
}

TEST(KeepBeforeCut, ACopyThatCannotBeMadeGives38NamingIt) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  write_file(path, "PROF\n");
  // The journal may be written, but its directory takes no new name.
  if (::geteuid() == 0) {
    // For root the file is given to the ordinary user while the directory stays root's. The child
    // can then write the journal but can't create a name beside it, which is what the other branch
    // gets by taking away write permission on the directory.
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  } else {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  }
  const int status = as_ordinary_user([&] {
    Units units;
    units.open_unit(journal(path));
    try {
      units.keep_before_cut(2);
    } catch (const IoError& error) {
      // The error names the copy and not the journal, so that the user knows which file could not
      // be written. The journal itself must be untouched, since the copy comes before any write.
      const bool right =
          error.number() == ErrorNumber::write_error && error.path() == path + "~" && error.os_error() == EACCES;
      return right && read_file(path) == "PROF\n" ? 0 : 4;
    }
    return 5;
  });
  EXPECT_EQ(status, 0);
}

TEST(ReadOnlyRetry, AFileThatMayOnlyBeReadIsReadAndTheFirstWriteFails) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.file("inplines.dat");
  write_file(path, "LINE\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Both statuses ask for writing first and have to settle for reading when only that is allowed.
  // For unknown this also shows that an existing file is not taken for one to be created.
  for (const FileStatus status : {FileStatus::old_file, FileStatus::unknown}) {
    const int result = as_ordinary_user([&] {
      Units units;
      units.open_unit(file_unit(2, path, status));
      if (!units.find(2)->read_only) return 1;
      if (units.fetch_record(2) != "LINE") return 2;
      try {
        units.put_record(2, "new", true);
      } catch (const IoError& error) {
        // The refusal comes from the unit being read-only and carries no errno, which sets it
        // apart from a write the system has turned down.
        return error.number() == ErrorNumber::write_to_read_only && !error.os_error() && error.path() == path ? 0 : 3;
      }
      return 4;
    });
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(read_file(path), "LINE\n");
}

TEST(ReadOnlyRetry, WhenTheRetryFailsItsRefusalIsReported) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string unreadable = dir.file("model.dat");
  write_file(unreadable, "x\n");
  // Only the owner's write bit is left, so the file can be opened neither for reading and writing
  // nor, on the second try, for reading alone.
  ASSERT_EQ(::chmod(unreadable.c_str(), 0200), 0);
  struct Case {
    std::string path;
    FileStatus status;
  };
  // A file without read permission; a new file in a directory that may not be written.
  const Case cases[] = {{unreadable, FileStatus::old_file}, {dir.file("fort.1"), FileStatus::new_file}};
  for (const Case& c : cases) {
    const int result = as_ordinary_user([&] {
      Units units;
      try {
        units.open_unit(file_unit(3, c.path, c.status));
      } catch (const IoError& error) {
        return error.number() == ErrorNumber::permission_denied && error.os_error() == EACCES ? 0 : 1;
      }
      return 2;
    });
    EXPECT_EQ(result, 0) << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("fort.1")));
}

TEST(PutRecord, AFullDeviceGives38WithItsReason) {
  TempDir dir;
  const std::string path = dir.file("inplines.dat");
  // Every write to /dev/full fails with ENOSPC. The link gives the device an ordinary name, and
  // the error must show that name and not its target.
  ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
  Units units;
  units.open_unit(file_unit(2, path, FileStatus::unknown));
  // A device is not a regular file, so there is nothing to cut and the first write goes straight
  // to the refusal.
  EXPECT_FALSE(units.find(2)->cut_on_next_write);
  expect_io_error([&] { units.put_record(2, "LINE", true); }, ErrorNumber::write_error, 2, path, ENOSPC);
}

TEST(ConsoleUnits, PipesAreNamedByTheirDescriptor) {
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  // The answer ends in CR LF to show that the console drops the CR as files do. The writing end is
  // closed afterwards, or the second fetch would wait for more instead of finding the end.
  ASSERT_EQ(::write(input[1], "answer\r\n", 8), 8);
  ::close(input[1]);
  // A pipe has no name in the file system, so its unit is known by the entry of its descriptor
  // under /proc.
  const std::string proc = "/proc/" + std::to_string(::getpid()) + "/fd/";
  {
    Units units(input[0], output[1]);
    EXPECT_EQ(units.find(console_input_unit), nullptr) << "connected at first use";
    EXPECT_EQ(units.fetch_record(console_input_unit), "answer");
    EXPECT_EQ(units.find(console_input_unit)->path, proc + std::to_string(input[0]));
    EXPECT_EQ(units.fetch_record(console_input_unit), std::nullopt);
    // fail only throws: it fills in the unit and its path around the number it is given, so
    // callers can report an error they found themselves.
    expect_io_error([&] { units.fail(ErrorNumber::end_of_file, console_input_unit); }, ErrorNumber::end_of_file,
                    console_input_unit, proc + std::to_string(input[0]), std::nullopt);
    // A failure on the console output before any prompt still names its stream.
    expect_io_error([&] { units.fail(ErrorNumber::write_error, console_output_unit, EPIPE); }, ErrorNumber::write_error,
                    console_output_unit, proc + std::to_string(output[1]), EPIPE);
    expect_io_error([&] { units.rewind_unit(console_input_unit); }, ErrorNumber::rewind_error, console_input_unit,
                    proc + std::to_string(input[0]), ESPIPE);
  }
  for (const int fd : {input[0], output[0], output[1]}) ::close(fd);

  Units standard;
  // Asking for a mark is a use of the unit and connects it, which is why find returns it in the
  // check below.
  EXPECT_EQ(standard.mark(console_input_unit).position, 0);
  // Standard input may be a terminal or not, depending on how the tests are started, so the
  // expected name is worked out here.
  const std::string expected = ::isatty(0) ? std::string(::ttyname(0)) : proc + "0";
  EXPECT_EQ(standard.find(console_input_unit)->path, expected);
}

TEST(ConsoleUnits, ATerminalIsNamedByItsDevice) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test program.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals";
  const std::string device = ::ptsname(master);
  const int terminal = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    Units units(terminal, terminal);
    units.put_record(console_output_unit, "Star name? ", false);
    EXPECT_EQ(units.find(console_output_unit)->path, device);
    char echoed[32] = {};
    // What is written to the terminal side comes out at the master. One byte less than the buffer
    // is read, so the text stays closed by a zero byte.
    EXPECT_GT(::read(master, echoed, sizeof echoed - 1), 0);
    EXPECT_STREQ(echoed, "Star name? ");
  }
  ::close(terminal);
  ::close(master);
}

// A person at a terminal is told what the run does; a scripted run, whose
// answers come from no one, is not, whatever its console input is.
TEST(ConsoleUnits, AScriptedConsoleIsNoTerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals";
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    Units units(terminal, terminal);
    // The descriptors stay the same through both checks; only the scripted answers change the
    // result.
    EXPECT_TRUE(units.console_is_terminal());
    units.script_console({"1"});
    EXPECT_FALSE(units.console_is_terminal());
  }
  ::close(terminal);
  ::close(master);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    Units units(pipe_ends[0], pipe_ends[1]);
    EXPECT_FALSE(units.console_is_terminal());
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// Records go to the unit they name however units come and go between them:
// a unit closed and opened again on another file, another unit opened in
// between, and a unit written after one that was closed.
TEST(PutRecord, EachRecordReachesTheFileItsUnitHasNow) {
  TempDir dir;
  Units units;
  units.open_unit(file_unit(1, dir.file("a.dat"), FileStatus::new_file));
  units.put_record(1, "a1", true);
  units.open_unit(file_unit(2, dir.file("b.dat"), FileStatus::new_file));
  units.put_record(2, "b1", true);
  // Unit 1 is written again after unit 2 has been used, so the record must not follow the unit
  // that was written last.
  units.put_record(1, "a2", true);
  units.close_unit(1);
  // The number is the same but the file is another: a state remembered from the first opening
  // would send c1 to a.dat or to a closed descriptor.
  units.open_unit(file_unit(1, dir.file("c.dat"), FileStatus::new_file));
  units.put_record(1, "c1", true);
  units.put_record(2, "b2", true);
  units.close_unit(2);
  // Unit 2 was the last one written before it was closed. A record for it must fail, and neither
  // b.dat nor the file of unit 1 may receive it.
  expect_io_error([&] { units.put_record(2, "lost", true); }, ErrorNumber::open_failure, 2, "\"Unknown\"",
                  std::nullopt);
  units.put_record(1, "c2", false);
  EXPECT_EQ(units.end_run(), 0);
  EXPECT_EQ(read_file(dir.file("a.dat")), "a1\na2\n");
  EXPECT_EQ(read_file(dir.file("b.dat")), "b1\nb2\n");
  EXPECT_EQ(read_file(dir.file("c.dat")), "c1\nc2");
}

}  // namespace
}  // namespace ewdeck::textio
