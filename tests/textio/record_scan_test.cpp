#include "textio/record_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace ewdeck::textio {
namespace {

constexpr std::int64_t mib = std::int64_t{1} << 20;

struct CutCase {
  std::int64_t start, size;
  unsigned threads;
  std::int64_t least;
};

// The chunks shrink toward the end, so that the threads end together: the
// first about 1 / (chunk_share x threads) of the bytes, none larger than the
// one before, none under the least size (but the last, which takes what is
// left, and none under it at all when the file is short for the threads).
TEST(ScanChunks, OffsetsShrinkTowardTheEnd) {
  const CutCase cases[] = {
      {0, 167'000'000, 12, mib}, {0, 167'000'000, 2, mib}, {4096, 30'000'000, 7, mib}, {0, 8 * mib, 12, mib},
      {0, 5'000, 3, 1},          {0, 100, 8, 2000},        {123, 999'999, 5, 10'000},  {0, 1, 4, mib},
  };
  for (const CutCase& c : cases) {
    const std::string where = std::to_string(c.size) + " bytes on " + std::to_string(c.threads) + " threads";
    const std::vector<std::int64_t> offsets = scan_chunk_offsets(c.start, c.size, c.threads, c.least);
    ASSERT_FALSE(offsets.empty()) << where;
    EXPECT_EQ(offsets.front(), c.start) << where;
    const std::int64_t bytes = c.size - c.start;
    const std::int64_t least = std::max<std::int64_t>(1, std::min(c.least, bytes / c.threads));
    const std::int64_t first = std::max(least, bytes / (c.threads * ScanOptions::chunk_share));
    if (offsets.size() > 1) {
      EXPECT_EQ(offsets[1] - offsets[0], first) << where;
    }
    for (std::size_t i = 1; i < offsets.size(); ++i) {
      const std::int64_t chunk = offsets[i] - offsets[i - 1];
      EXPECT_GE(chunk, least) << where << " chunk " << i;
      if (i >= 2) {
        EXPECT_LE(chunk, offsets[i - 1] - offsets[i - 2]) << where << " chunk " << i;
      }
    }
    EXPECT_LT(offsets.back(), std::max(c.size, c.start + 1)) << where;
    // The last chunk, what is left, is no larger than the least size.
    EXPECT_LE(c.size - offsets.back(), least) << where;
  }
  // A large list on a dozen threads: about a hundred chunks, not thousands,
  // none larger than a quarter of a thread's share.
  const std::vector<std::int64_t> large = scan_chunk_offsets(0, 167'000'000, 12, mib);
  EXPECT_GE(large.size(), 48U);
  EXPECT_LE(large.size(), 128U);
  EXPECT_LE(large[1] - large[0], 167'000'000 / 48);
}

// Every end is the first record start at or after the byte before its
// chunk's nominal offset, or the file's end; records longer than a chunk
// leave no empty chunk among the ends.
TEST(ScanChunks, EndsAreTheRecordStartsAfterTheOffsets) {
  std::mt19937_64 random(7);
  for (int list = 0; list < 40; ++list) {
    std::string bytes;
    const int records = 1 + static_cast<int>(random() % 300);
    for (int r = 0; r < records; ++r) {
      // Now and then a record longer than many chunks.
      const std::size_t length = random() % 10 == 0 ? 500 + random() % 3000 : random() % 200;
      bytes += std::string(length, 'x') + '\n';
    }
    if (random() % 2 == 0) bytes += "no line feed";
    test_support::TempDir dir;
    const int fd = ::open(dir.put("list", bytes).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto size = static_cast<std::int64_t>(bytes.size());
    const unsigned threads = 1 + static_cast<unsigned>(random() % 12);
    const std::int64_t least = 1 + static_cast<std::int64_t>(random() % 400);
    const std::int64_t start = static_cast<std::int64_t>(random() % 3) * static_cast<std::int64_t>(random() % 50);
    const std::vector<std::int64_t> offsets = scan_chunk_offsets(start, size, threads, least);
    std::vector<std::int64_t> expected;
    for (std::size_t i = 1; i < offsets.size(); ++i) {
      const std::size_t found = bytes.find('\n', static_cast<std::size_t>(offsets[i] - 1));
      const std::int64_t end = found == std::string::npos ? size : static_cast<std::int64_t>(found) + 1;
      if (end > (expected.empty() ? start : expected.back())) expected.push_back(end);
    }
    if (expected.empty() || expected.back() < size) expected.push_back(size);
    EXPECT_EQ(scan_chunk_ends(fd, start, size, threads, least), expected) << "list " << list;
    ::close(fd);
  }
}

}  // namespace
}  // namespace ewdeck::textio
