#include "textio/record_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace ewdeck::textio {
namespace {

using Kind = RecordReader::Fetched::Kind;

class TempFile {
 public:
  explicit TempFile(std::string_view content) : fd_(::open(dir_.put("records", content).c_str(), O_RDONLY)) {
    EXPECT_GE(fd_, 0);
  }
  ~TempFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  test_support::TempDir dir_;
  int fd_ = -1;
};

// Every record up to the first end of file, and that end of file once more.
std::vector<std::string> read_all(RecordReader& reader) {
  std::vector<std::string> records;
  for (;;) {
    const RecordReader::Fetched fetched = reader.next();
    EXPECT_NE(fetched.kind, Kind::os_error);
    if (fetched.kind != Kind::record) break;
    records.emplace_back(fetched.chars);
  }
  EXPECT_EQ(reader.next().kind, Kind::end_of_file) << "end of file must repeat";
  return records;
}

struct ReadCase {
  std::string content;
  std::vector<std::string> records;
  bool unterminated;
};

const std::vector<ReadCase>& read_cases() {
  using namespace std::string_literals;
  static const std::vector<ReadCase> cases = {
      {"", {}, false},
      {"\n", {""}, false},
      {"abc\ndef\n", {"abc", "def"}, false},
      {"abc\r\ndef\r\n", {"abc", "def"}, false},
      {"abc\r\r\n", {"abc\r"}, false},
      {"\r\n\r\n", {"", ""}, false},
      {"a\rb\n", {"a\rb"}, false},
      {"abc\nlast", {"abc", "last"}, true},
      {"abc\nlast\r", {"abc", "last"}, true},
      {"\n\n\n", {"", "", ""}, false},
      // A record that is only 0x1A ends the file for the reader.
      {"abc\n\x1a\n", {"abc"}, false},
      {"abc\n\x1a\r\n", {"abc"}, false},
      {"abc\n\x1a", {"abc"}, true},
      {"abc\n\x1a\x1a\n", {"abc", "\x1a\x1a"}, false},
      {"x\x1a\n", {"x\x1a"}, false},
      {"one\0two\n"s, {"one\0two"s}, false},
  };
  return cases;
}

TEST(RecordReader, SplitsRecordsAtEveryBlockSize) {
  for (const ReadCase& c : read_cases()) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, RecordReader::default_block}) {
      TempFile file(c.content);
      RecordReader reader(file.fd(), true, 0, block);
      EXPECT_EQ(read_all(reader), c.records) << "content \"" << c.content << "\" block " << block;
      EXPECT_EQ(reader.last_record_unterminated(), c.unterminated) << "content \"" << c.content << '"';
    }
  }
}

TEST(RecordReader, ReadsPipesThroughRead) {
  for (const ReadCase& c : read_cases()) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ASSERT_EQ(::write(pipe_fds[1], c.content.data(), c.content.size()), static_cast<ssize_t>(c.content.size()));
    ::close(pipe_fds[1]);
    RecordReader reader(pipe_fds[0], false, 0, 4);
    EXPECT_EQ(read_all(reader), c.records) << "content \"" << c.content << '"';
    ::close(pipe_fds[0]);
  }
}

TEST(RecordReader, EndOfFileMarkIsConsumed) {
  TempFile file("abc\n\x1a\nafter\n");
  RecordReader reader(file.fd(), true, 0, 2);
  ASSERT_EQ(reader.next().chars, "abc");
  EXPECT_EQ(reader.next().kind, Kind::end_of_file);
  EXPECT_EQ(reader.position(), 6);
  const RecordReader::Fetched after = reader.next();
  ASSERT_EQ(after.kind, Kind::record);
  EXPECT_EQ(after.chars, "after");
}

TEST(RecordReader, RecordLongerThanTheBlockIsReadWhole) {
  const std::string long_record(1000, 'x');
  const std::string content = "short\n" + long_record + "\r\n" + long_record + "y\n" + "end";
  TempFile file(content);
  RecordReader reader(file.fd(), true, 0, 16);
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{"short", long_record, long_record + "y", "end"}));
}

TEST(RecordReader, PositionIsAfterTheLineFeedAndResetStartsThere) {
  TempFile file("ab\r\ncd\nef");
  RecordReader reader(file.fd(), true, 0, 3);
  const std::int64_t expected_positions[] = {4, 7, 9};
  for (const std::int64_t expected : expected_positions) {
    ASSERT_EQ(reader.next().kind, Kind::record);
    EXPECT_EQ(reader.position(), expected);
  }
  EXPECT_EQ(reader.next().kind, Kind::end_of_file);
  EXPECT_EQ(reader.position(), 9);
  EXPECT_TRUE(reader.last_record_unterminated());

  reader.reset(4);
  EXPECT_FALSE(reader.last_record_unterminated());
  const RecordReader::Fetched again = reader.next();
  ASSERT_EQ(again.kind, Kind::record);
  EXPECT_EQ(again.chars, "cd");

  // A reader may start anywhere in the file.
  RecordReader from_middle(file.fd(), true, 5, RecordReader::default_block);
  EXPECT_EQ(read_all(from_middle), (std::vector<std::string>{"d", "ef"}));
}

TEST(RecordReader, ReadRefusedGivesTheOperatingSystemError) {
  const int directory = ::open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  RecordReader reader(directory, true, 0, 64);
  const RecordReader::Fetched fetched = reader.next();
  EXPECT_EQ(fetched.kind, Kind::os_error);
  EXPECT_EQ(fetched.os_error, EISDIR);
  ::close(directory);
}

TEST(RecordReader, TerminalLikeSourceIsNotReadPastTheRecord) {
  // A writer that sends one line and then waits: the reader must hand out the
  // line without waiting for more input.
  int to_reader[2];
  int release[2];
  ASSERT_EQ(::pipe(to_reader), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(to_reader[0]);
    ::close(release[1]);
    if (::write(to_reader[1], "first\n", 6) != 6) ::_exit(1);
    char byte;
    if (::read(release[0], &byte, 1) != 1) ::_exit(1);
    if (::write(to_reader[1], "second\n", 7) != 7) ::_exit(1);
    ::_exit(0);
  }
  ::close(to_reader[1]);
  ::close(release[0]);
  RecordReader reader(to_reader[0], false, 0);
  const RecordReader::Fetched first = reader.next();
  ASSERT_EQ(first.kind, Kind::record);
  EXPECT_EQ(first.chars, "first");
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  const RecordReader::Fetched second = reader.next();
  ASSERT_EQ(second.kind, Kind::record);
  EXPECT_EQ(second.chars, "second");
  EXPECT_EQ(reader.next().kind, Kind::end_of_file);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  ::close(to_reader[0]);
  ::close(release[1]);
}

TEST(RecordReader, LastTwoRecordsOutliveRefillsAndTheEnd) {
  // A block of 3 bytes forces a refill before almost every record.
  TempFile file("first\r\nsecond\n\x1a\nafter");
  for (const std::size_t block : {std::size_t{1}, std::size_t{3}, RecordReader::default_block}) {
    RecordReader reader(file.fd(), true, 0, block);
    EXPECT_FALSE(reader.last_record());
    ASSERT_EQ(reader.next().chars, "first");
    ASSERT_EQ(reader.next().chars, "second");
    EXPECT_EQ(reader.next().kind, Kind::end_of_file);
    EXPECT_EQ(reader.last_record(), "second") << block;
    EXPECT_EQ(reader.previous_record(), "first") << block;
    ASSERT_EQ(reader.next().chars, "after");
    EXPECT_EQ(reader.next().kind, Kind::end_of_file);
    EXPECT_EQ(reader.last_record(), "after");
    EXPECT_EQ(reader.previous_record(), "second");
    reader.reset(0);
    EXPECT_FALSE(reader.last_record());
    EXPECT_FALSE(reader.previous_record());
  }
}

// A scanner classifies whole blocks past the unread bytes: what it sees
// there is zeros, whatever earlier reads left in the buffer, at every fill,
// at the end of the file and after a reset.
TEST(RecordReader, BytesPastTheUnreadOnesAreZeros) {
  std::string content;
  for (int i = 0; i < 400; ++i) content += std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
  content += "last without line feed";
  const TempFile file(content);
  for (const std::size_t block : {std::size_t{7}, std::size_t{300}, std::size_t{4096}}) {
    RecordReader reader(file.fd(), true, 0, block, RecordReader::unbounded, 256);
    auto slack_is_zero = [&reader] {
      const std::string_view unread = reader.unread();
      for (std::size_t i = 0; i < RecordReader::read_slack; ++i) {
        if (unread.data()[unread.size() + i] != 0) return false;
      }
      return true;
    };
    ASSERT_TRUE(slack_is_zero());
    for (int round = 0;; ++round) {
      const RecordReader::Fetched fetched = reader.next();
      ASSERT_TRUE(slack_is_zero()) << "block " << block << " record " << round;
      if (fetched.kind != Kind::record) break;
      if (round == 200) reader.reset(5);
    }
  }
}

TEST(RecordReader, StopOffsetEndsTheFileThere) {
  TempFile file("ab\ncd\nef\n");
  RecordReader first_part(file.fd(), true, 0, 2, 6);
  EXPECT_EQ(read_all(first_part), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(first_part.position(), 6);
  RecordReader rest(file.fd(), true, 6, 2);
  EXPECT_EQ(read_all(rest), (std::vector<std::string>{"ef"}));
}

// A reader reopened on another file reads it as a reader made for it would,
// whatever the first file left in its buffer or its state: an end mark, an
// unterminated last record, a stop offset.
TEST(RecordReader, ReopenedOnAnotherFileReadsItAfresh) {
  TempFile first("ab\ncd\n\x1a\n");
  TempFile second("gh\nij\nkl\nmn");
  for (const std::size_t block : {std::size_t{2}, std::size_t{64}}) {
    RecordReader reader(first.fd(), true, 0, block);
    EXPECT_EQ(read_all(reader), (std::vector<std::string>{"ab", "cd"}));
    reader.reopen(second.fd(), 3, 9);
    EXPECT_EQ(reader.position(), 3);
    EXPECT_FALSE(reader.last_record());
    EXPECT_EQ(read_all(reader), (std::vector<std::string>{"ij", "kl"}));
    EXPECT_EQ(reader.position(), 9);
    reader.reopen(second.fd(), 6, RecordReader::unbounded);
    EXPECT_EQ(read_all(reader), (std::vector<std::string>{"kl", "mn"}));
    EXPECT_TRUE(reader.last_record_unterminated());
    reader.reopen(first.fd(), 0, 3);
    EXPECT_EQ(read_all(reader), (std::vector<std::string>{"ab"}));
    EXPECT_FALSE(reader.last_record_unterminated());
    EXPECT_EQ(reader.previous_record(), std::nullopt);
  }
}

// What a reader keeping `kept` characters must hand out for `content`: each
// record's first `kept` characters and its whole length, the 0x1A record as
// an end of file, and where the next record starts.
struct Expected {
  bool mark = false;  // the 0x1A record
  std::string chars;
  std::uint64_t length = 0;
  std::int64_t position = 0;
  bool unterminated = false;
};

std::vector<Expected> expected_records(const std::string& content, std::size_t kept) {
  std::vector<Expected> records;
  std::size_t begin = 0;
  while (begin < content.size()) {
    const std::size_t line_feed = content.find('\n', begin);
    const bool unterminated = line_feed == std::string::npos;
    const std::size_t end = unterminated ? content.size() : line_feed;
    std::string record = content.substr(begin, end - begin);
    if (!record.empty() && record.back() == '\r') record.pop_back();
    begin = unterminated ? end : end + 1;
    Expected e;
    e.mark = record == "\x1a";
    e.chars = record.substr(0, kept);
    e.length = record.size();
    e.position = static_cast<std::int64_t>(begin);
    e.unterminated = unterminated;
    records.push_back(e);
  }
  return records;
}

// Records of any length, long runs without a line feed, carriage returns
// wherever the cut after `kept` characters or a refill may fall: the kept
// characters, the lengths, the positions and the last two records are those
// of the file, for every block size, kept width and kind of file.
TEST(RecordReader, KeepsTheFirstCharactersAndCountsTheRest) {
  std::mt19937_64 random(20261220);
  constexpr char alphabet[] = {'a', 'b', 'c', 'd', '\r', '\r', '\n', '\x1a'};
  for (int round = 0; round < 3000; ++round) {
    std::string content;
    const std::size_t size = random() % 400;
    // Mostly letters, so that many records are longer than what is kept.
    for (std::size_t i = 0; i < size; ++i) {
      content += random() % 4 == 0 ? alphabet[random() % std::size(alphabet)] : 'x';
    }
    const std::size_t kept = 1 + random() % 24;
    const std::size_t block = 1 + random() % 40;
    const bool seekable = random() % 2 == 0;
    const std::string where = "round " + std::to_string(round) + " kept " + std::to_string(kept) + " block " +
                              std::to_string(block) + (seekable ? " file" : " pipe");

    int fds[2] = {-1, -1};
    std::optional<TempFile> file;
    if (seekable) {
      file.emplace(content);
    } else {
      ASSERT_EQ(::pipe(fds), 0);
      ASSERT_EQ(::write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
      ::close(fds[1]);
    }
    RecordReader reader(seekable ? file->fd() : fds[0], seekable, 0, block, RecordReader::unbounded, kept);
    const Expected* last = nullptr;
    const Expected* previous = nullptr;
    const std::vector<Expected> expected = expected_records(content, kept);
    for (const Expected& e : expected) {
      const RecordReader::Fetched got = reader.next();
      ASSERT_NE(got.kind, Kind::os_error) << where;
      EXPECT_EQ(reader.position(), e.position) << where;
      if (e.mark) {
        ASSERT_EQ(got.kind, Kind::end_of_file) << where;
        EXPECT_TRUE(reader.ended_by_mark()) << where;
        continue;
      }
      ASSERT_EQ(got.kind, Kind::record) << where;
      EXPECT_EQ(got.chars, e.chars) << where;
      EXPECT_EQ(got.length, e.length) << where;
      EXPECT_EQ(reader.last_length(), e.length) << where;
      EXPECT_EQ(reader.last_record_unterminated(), e.unterminated) << where;
      previous = last;
      last = &e;
      EXPECT_EQ(reader.previous_record(), previous ? std::optional<std::string_view>(previous->chars) : std::nullopt)
          << where;
    }
    EXPECT_EQ(reader.next().kind, Kind::end_of_file) << where;
    EXPECT_FALSE(reader.ended_by_mark()) << where;
    EXPECT_EQ(reader.position(), static_cast<std::int64_t>(content.size())) << where;
    EXPECT_EQ(reader.last_record(), last ? std::optional<std::string_view>(last->chars) : std::nullopt) << where;
    if (!seekable) ::close(fds[0]);
    if (::testing::Test::HasFailure()) break;
  }
}

// Edge cases of the cut, one by one.
TEST(RecordReader, CutRecordEdges) {
  struct Case {
    std::string content;
    std::string chars;
    std::uint64_t length;
  };
  const std::vector<Case> cases = {
      {"abcd\n", "abcd", 4},      // exactly as long as kept
      {"abcde\n", "abcd", 5},     // one more
      {"abcd\r\n", "abcd", 4},    // the carriage return just after the kept part
      {"abcde\r\n", "abcd", 5},   // and one character later
      {"abc\r\r\n", "abc\r", 4},  // only the last carriage return goes
      {"abcdefgh", "abcd", 8},    // the last line, without its line feed
      {"abcdefg\r", "abcd", 7},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{5}, RecordReader::default_block}) {
      TempFile file(c.content);
      RecordReader reader(file.fd(), true, 0, block, RecordReader::unbounded, 4);
      const RecordReader::Fetched got = reader.next();
      ASSERT_EQ(got.kind, Kind::record);
      EXPECT_EQ(got.chars, c.chars) << c.content << " block " << block;
      EXPECT_EQ(got.length, c.length) << c.content << " block " << block;
      EXPECT_EQ(reader.next().kind, Kind::end_of_file);
    }
  }
}

}  // namespace
}  // namespace ewdeck::textio
