// An extract file's lines from its mapped bytes are the lines the reading of
// its records by the units, joined by line feeds and split again, gives:
// over random files of line feeds, carriage returns, end-of-file marks and
// lines longer than a reader keeps, unterminated last lines included.
#include "tools/convert/extract_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "textio/record_reader.h"

namespace ewdeck::tools {
namespace {

long rounds(long quick, long thorough) { return std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? thorough : quick; }

// What convert's reading by records gives: each record and a line feed, then
// split at the line feeds with one carriage return dropped from each line.
std::vector<std::string> lines_by_records(int fd, std::size_t block, std::size_t kept) {
  textio::RecordReader reader(fd, true, 0, block, textio::RecordReader::unbounded, kept);
  std::string text;
  for (;;) {
    const textio::RecordReader::Fetched fetched = reader.next();
    EXPECT_NE(fetched.kind, textio::RecordReader::Fetched::Kind::os_error);
    if (fetched.kind != textio::RecordReader::Fetched::Kind::record) break;
    text += fetched.chars;
    text += '\n';
  }
  std::vector<std::string> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    rest.remove_prefix(end + 1);
  }
  return lines;
}

TEST(ExtractFile, LinesAsTheRecordsSplitAgain) {
  std::mt19937 random(3);
  const test_support::TempDir dir;
  constexpr char alphabet[] = {'a', '1', ' ', ',', '\n', '\n', '\r', '\x1a'};
  for (long round = 0; round < rounds(3'000, 300'000); ++round) {
    std::string content;
    const std::size_t size = random() % 60;
    for (std::size_t i = 0; i < size; ++i) content += alphabet[random() % sizeof alphabet];
    const std::size_t kept = 1 + random() % 12;
    const std::size_t block = 1 + random() % 16;
    const std::string path = dir.put("extract", content);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::vector<std::string> expected = lines_by_records(fd, block, kept);
    ::close(fd);
    const std::vector<std::string_view> found = extract_lines(content, kept);
    ASSERT_EQ(std::vector<std::string>(found.begin(), found.end()), expected) << testing::PrintToString(content);
  }
}

TEST(ExtractFile, ARegularFileIsReadWholeAndAPipeIsNot) {
  const test_support::TempDir dir;
  const std::string content = "# begin request\nElm Ion WL_air(A)\n'Fe 1', 5000.0\n";
  const int fd = ::open(dir.put("extract", content).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    const WholeExtract whole(fd);
    ASSERT_TRUE(whole.read());
    EXPECT_EQ(whole.bytes(), content);
  }
  ::close(fd);
  const int empty = ::open(dir.put("empty", "").c_str(), O_RDONLY);
  EXPECT_FALSE(WholeExtract(empty).read());
  ::close(empty);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_FALSE(WholeExtract(ends[0]).read());
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_FALSE(WholeExtract(-1).read());
}

}  // namespace
}  // namespace ewdeck::tools
