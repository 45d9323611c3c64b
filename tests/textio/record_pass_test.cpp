// The records of a piece handed out past a bound on one field's digit sums
// against the same piece read record by record: every record the bound does
// not turn away, with its number, characters, layout verdict and length, few
// that it does, and the reader left where a record-by-record read leaves it.
#include "textio/record_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "deck/line_search.h"
#include "support/files.h"
#include "synthetic_line_list.h"
#include "textio/plain_record.h"
#include "textio/record_reader.h"

namespace ewdeck::textio {
namespace {

const PlainRecordCheck& line_list_check() {
  static const PlainRecordCheck check(deck::line_list_layout);
  return check;
}

struct Seen {
  std::int64_t number;
  std::string chars;
  bool plain;
  std::uint64_t length;
};

struct PieceRead {
  std::vector<Seen> seen;
  std::int64_t records = 0;
  PieceRecords::End end = PieceRecords::End::reading;
  std::optional<std::string> last, previous;
  std::int64_t position = 0;
  std::int64_t handed_though_turned_away = 0;
};

// Reads `path` from `start` to `stop` as a visitor does, up to `limit`
// records, and keeps those `turned_away` does not refuse; with `sums`, past
// the records they turn away.
PieceRead read_piece(const std::string& path, std::int64_t start, std::int64_t stop, std::size_t block,
                     std::int64_t limit, const PlainRecordCheck::DigitSums* sums,
                     const std::function<bool(std::string_view, bool)>& turned_away) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  RecordReader reader(fd, true, start, block, stop);
  PieceRecords records(reader, line_list_check(), nullptr, 0);
  PieceRead read;
  PieceRecords::Record record;
  while (records.records() < limit &&
         (sums != nullptr ? records.next(record, *sums, limit - records.records()) : records.next(record))) {
    if (turned_away(record.chars, record.plain)) {
      // Only a record the run could not take whole, at the end of what the
      // reader holds, is handed out past the bound.
      ++read.handed_though_turned_away;
      continue;
    }
    read.seen.push_back(Seen{records.records(), std::string(record.chars), record.plain, record.length});
  }
  read.records = records.records();
  read.end = records.end();
  if (const auto last = reader.last_record()) read.last = std::string(*last);
  if (const auto previous = reader.previous_record()) read.previous = std::string(*previous);
  read.position = reader.position();
  ::close(fd);
  return read;
}

TEST(PieceRecords, PastADigitSumBoundHandsOutEveryRecordItDoesNotTurnAway) {
  const std::string alphabet = "0123456789    .+-,e\r";
  std::mt19937_64 random(2026);
  const test_support::TempDir dir;
  constexpr std::size_t code_first = 18, code_width = 6;
  long turned = 0, handed = 0;
  for (int round = 0; round < 60; ++round) {
    bench::SyntheticLineList lines(static_cast<std::uint64_t>(round) + 1);
    const int count = 1 + static_cast<int>(random() % 3000);
    std::string content;
    for (int i = 0; i < count; ++i) {
      std::string record = lines.record(i, count);
      if (random() % 10 == 0) record[random() % record.size()] = alphabet[random() % alphabet.size()];
      if (random() % 40 == 0) record.resize(random() % 40);  // ends before, within or after the code
      if (random() % 300 == 0) record = "\x1a";
      content += record;
      if (random() % 30 == 0) content += '\r';
      if (i + 1 < count || random() % 2 == 0) content += '\n';
    }
    const std::string path = dir.put("lines.dat", content);
    // The sums of a few codes allowed, at times none or every one.
    const std::uint64_t allowed = round % 10 == 0 ? 0 : round % 10 == 1 ? ~std::uint64_t{0} : random() & random();
    const PlainRecordCheck::DigitSums sums{code_first, code_width, allowed};
    const auto turned_away = [&](std::string_view record, bool plain) {
      if (!plain || record.size() < code_first + code_width) return false;
      unsigned sum = 0;
      for (const char c : record.substr(code_first, code_width)) sum += c >= '0' && c <= '9' ? unsigned(c - '0') : 0;
      return ((allowed >> sum) & 1) == 0;
    };
    const auto size = static_cast<std::int64_t>(content.size());
    const std::int64_t start = round % 3 == 0 ? 0 : static_cast<std::int64_t>(content.find('\n') + 1) % (size + 1);
    const std::int64_t stop = round % 4 == 0 ? RecordReader::unbounded : start + (size - start) / 2;
    const std::size_t block = round % 2 == 0 ? RecordReader::default_block : 1000 + random() % 5000;
    const std::int64_t limit =
        round % 5 == 0 ? 1 + static_cast<std::int64_t>(random() % 3000) : std::numeric_limits<std::int64_t>::max();

    const PieceRead expected = read_piece(path, start, stop, block, limit, nullptr, turned_away);
    const PieceRead bounded = read_piece(path, start, stop, block, limit, &sums, turned_away);
    ASSERT_EQ(bounded.seen.size(), expected.seen.size()) << "round " << round;
    for (std::size_t i = 0; i < expected.seen.size(); ++i) {
      ASSERT_EQ(bounded.seen[i].number, expected.seen[i].number) << "round " << round << ", record " << i;
      ASSERT_EQ(bounded.seen[i].chars, expected.seen[i].chars) << "round " << round << ", record " << i;
      ASSERT_EQ(bounded.seen[i].plain, expected.seen[i].plain) << "round " << round << ", record " << i;
      ASSERT_EQ(bounded.seen[i].length, expected.seen[i].length) << "round " << round << ", record " << i;
    }
    EXPECT_EQ(bounded.records, expected.records) << "round " << round;
    EXPECT_EQ(bounded.end, expected.end) << "round " << round;
    EXPECT_EQ(bounded.last, expected.last) << "round " << round;
    EXPECT_EQ(bounded.previous, expected.previous) << "round " << round;
    EXPECT_EQ(bounded.position, expected.position) << "round " << round;
    if (testing::Test::HasFailure()) return;
    // Runs stop at the end of the reader's block and every 4,096 records.
    EXPECT_LE(bounded.handed_though_turned_away,
              2 + 2 * size / static_cast<std::int64_t>(block) + 2 * expected.records / 4096)
        << "round " << round;
    turned += expected.records - static_cast<std::int64_t>(expected.seen.size());
    handed += static_cast<long>(expected.seen.size());
  }
  EXPECT_GT(turned, 5'000);
  EXPECT_GT(handed, 2'000);
}

}  // namespace
}  // namespace ewdeck::textio
