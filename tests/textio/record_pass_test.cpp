// The records of a piece handed out past a bound on one field's digit sums
// against the same piece read record by record: every record the bound does
// not turn away, with its number, characters, layout verdict and length, few
// that it does, and the reader left where a record-by-record read leaves it.
#include "textio/record_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "deck/line_search.h"
#include "support/classifying_ways.h"
#include "support/files.h"
#include "synthetic_line_list.h"
#include "textio/plain_record.h"
#include "textio/record_reader.h"
#include "textio/units.h"

namespace ewdeck::textio {
namespace {

// The reference reads: record by record, 16 columns at a time.
const PlainRecordCheck& sixteen_check() {
  static const PlainRecordCheck check(deck::line_list_layout, PlainRecordCheck::Blocks::sixteen);
  return check;
}

// The way the program classifies the bytes here, for tests of the cut.
const PlainRecordCheck& widest_check() {
  static const PlainRecordCheck check(deck::line_list_layout);
  return check;
}

// Each way of classifying the bytes past the bounds, held to the reference.
class PieceRecordsWays : public test_support::ClassifyingWay {
 protected:
  const PlainRecordCheck way_check{deck::line_list_layout, GetParam()};
};
EWDECK_FOR_EVERY_CLASSIFYING_WAY(PieceRecordsWays);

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
PieceRead read_piece(const PlainRecordCheck& check, const std::string& path, std::int64_t start, std::int64_t stop,
                     std::size_t block, std::int64_t limit, const PlainRecordCheck::DigitSums* sums,
                     const std::function<bool(std::string_view, bool)>& turned_away) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  RecordReader reader(fd, true, start, block, stop);
  PieceRecords records(reader, check, nullptr, 0);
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

TEST_P(PieceRecordsWays, PastADigitSumBoundHandsOutEveryRecordItDoesNotTurnAway) {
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

    const PieceRead expected = read_piece(sixteen_check(), path, start, stop, block, limit, nullptr, turned_away);
    const PieceRead bounded = read_piece(way_check, path, start, stop, block, limit, &sums, turned_away);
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

// Past learned code texts: every record that is neither passed over by its
// code's text nor set aside is handed out as a record-by-record read hands it
// out, and of the records set aside between two records handed out the
// greatest in single precision (the first of equal ones) always is.
TEST_P(PieceRecordsWays, PastLearnedCodeTextsHandsOutTheGreatestSetAside) {
  const std::string alphabet = "0123456789    .+-,e\r";
  std::mt19937_64 random(2027);
  const test_support::TempDir dir;
  constexpr std::size_t code_first = 18, code_width = 6;
  long set_aside_candidates = 0, passed_over = 0;
  for (int round = 0; round < 40; ++round) {
    bench::SyntheticLineList lines(static_cast<std::uint64_t>(round) + 1);
    const int count = 1 + static_cast<int>(random() % 3000);
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
      std::string record = lines.record(i, count);
      if (random() % 10 == 0) record[random() % record.size()] = alphabet[random() % alphabet.size()];
      if (random() % 40 == 0) record.resize(random() % 40);
      records.push_back(record);
    }
    // In wavelength order, where each record set aside is greater than the
    // one before, and out of it.
    if (round % 2 == 1) std::shuffle(records.begin(), records.end(), random);
    std::string content;
    for (const std::string& record : records) content += record + "\n";
    const std::string path = dir.put("lines.dat", content);
    const auto code_of = [&](const std::string& record) { return record.substr(code_first, code_width); };
    PlainRecordCheck::CodeTexts codes;
    codes.first = code_first;
    codes.width = code_width;
    codes.sets_aside = true;
    codes.own = PlainRecordCheck::CodeTexts::text(code_of(lines.record(0, count)));
    for (int k = 1; k <= 3; ++k) {
      const std::string other = code_of(lines.record(k, count));
      if (PlainRecordCheck::CodeTexts::text(other) != codes.own) {
        codes.passed[codes.passed_count++] = PlainRecordCheck::CodeTexts::text(other);
      }
    }
    codes.wavelength_first = 0;
    codes.wavelength_width = 11;
    // Below the wavelength of a record part-way down (units of the fourth decimal).
    const std::string& bound = lines.record(static_cast<std::int64_t>(random() % static_cast<unsigned>(count)), count);
    codes.below_high = std::llround(std::strtod(bound.substr(0, 11).c_str(), nullptr) * 1e4);

    // Record by record: which records the texts may pass over, which they may set aside.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::int64_t limit =
        round % 5 == 0 ? 1 + static_cast<std::int64_t>(random() % 3000) : std::numeric_limits<std::int64_t>::max();
    std::vector<Seen> every;
    {
      RecordReader reader(fd, true, 0, RecordReader::default_block, RecordReader::unbounded);
      PieceRecords all(reader, sixteen_check(), nullptr, 0);
      PieceRecords::Record record;
      while (all.records() < limit && all.next(record)) {
        every.push_back(Seen{record.number, std::string(record.chars), record.plain, record.length});
      }
    }
    enum class Kind { hand_out, passed, candidate };
    std::vector<Kind> kinds;
    std::vector<float> WL;
    for (const Seen& seen : every) {
      Kind kind = Kind::hand_out;
      float value = 0;
      if (seen.plain && seen.chars.size() >= code_first + code_width) {
        const std::uint64_t text = PlainRecordCheck::CodeTexts::text(seen.chars.substr(code_first, code_width));
        const std::string field = seen.chars.substr(0, 11);
        const bool usual = field[6] == '.' && field.find_first_not_of("0123456789", 7) == std::string::npos &&
                           field.find_first_not_of(' ') != std::string::npos &&
                           field.substr(field.find_first_not_of(' '), 6 - field.find_first_not_of(' '))
                                   .find_first_not_of("0123456789") == std::string::npos;
        for (std::size_t k = 0; k < codes.passed_count; ++k) {
          if (codes.passed[k] == text) kind = Kind::passed;
        }
        if (text == codes.own && usual && std::llround(std::strtod(field.c_str(), nullptr) * 1e4) <= codes.below_high) {
          kind = Kind::candidate;
          value = std::strtof(field.c_str(), nullptr);
        }
      }
      kinds.push_back(kind);
      WL.push_back(value);
    }

    // Past the texts.
    RecordReader reader(fd, true, 0, RecordReader::default_block, RecordReader::unbounded);
    PieceRecords learned(reader, way_check, nullptr, 0);
    const PlainRecordCheck::DigitSums none{code_first, code_width, ~std::uint64_t{0}};
    PieceRecords::Record record;
    std::vector<std::int64_t> handed;
    while (learned.records() < limit && learned.next(record, none, {}, codes, limit - learned.records())) {
      ASSERT_GE(record.number, 1) << "round " << round;
      ASSERT_LE(record.number, std::ssize(every)) << "round " << round;
      ASSERT_TRUE(handed.empty() || record.number > handed.back()) << "round " << round;
      const Seen& expected = every[static_cast<std::size_t>(record.number - 1)];
      ASSERT_EQ(record.chars, expected.chars) << "round " << round << ", record " << record.number;
      ASSERT_EQ(record.plain, expected.plain) << "round " << round << ", record " << record.number;
      ASSERT_EQ(record.length, expected.length) << "round " << round << ", record " << record.number;
      handed.push_back(record.number);
    }
    ::close(fd);
    EXPECT_EQ(learned.records(), std::ssize(every)) << "round " << round;
    std::vector<bool> out(every.size(), false);
    for (const std::int64_t n : handed) out[static_cast<std::size_t>(n - 1)] = true;
    const std::size_t none_yet = every.size();
    std::size_t greatest = none_yet;  // of the candidates since the last record handed out
    for (std::size_t i = 0; i <= every.size(); ++i) {
      if (i == every.size() || (kinds[i] == Kind::hand_out)) {
        if (i < every.size()) {
          ASSERT_TRUE(out[i]) << "round " << round << ", record " << i + 1;
        }
        if (greatest != none_yet) {
          ASSERT_TRUE(out[greatest]) << "round " << round << ", record " << greatest + 1;
        }
        greatest = none_yet;
        continue;
      }
      if (kinds[i] == Kind::passed) {
        passed_over += out[i] ? 0 : 1;
        continue;
      }
      ++set_aside_candidates;
      if (greatest == none_yet || WL[i] > WL[greatest]) greatest = i;
    }
  }
  EXPECT_GT(set_aside_candidates, 1'000);
  EXPECT_GT(passed_over, 5'000);
}

// Every record of each piece, kept where the pass hands the pieces back.
class PiecesSeen final : public RecordVisitor {
 public:
  void visit(std::size_t piece, PieceRecords& records, std::int64_t limit) override {
    EXPECT_LT(piece, max_pass_pieces);
    if (piece >= max_pass_pieces) return;
    std::vector<std::string>& seen = pieces[piece];
    seen.clear();
    PieceRecords::Record record;
    while (records.records() < limit && records.next(record)) seen.emplace_back(record.chars);
  }
  std::vector<std::string> pieces[max_pass_pieces];
};

struct WholePass {
  std::vector<std::string> records;  // the pieces' records joined in the order handed back
  std::int64_t counted = 0;
  bool ended_by_mark = false;
  bool last_record_unterminated = false;
  std::int64_t position = 0;  // where the unit stands afterwards
  friend bool operator==(const WholePass&, const WholePass&) = default;
};

WholePass pass_whole(const std::string& path, const ScanOptions& options) {
  Units units;
  units.open_unit(OpenRequest{10, path, FileStatus::old_file, true, true, std::nullopt});
  PiecesSeen seen;
  const PassResult pass = pass_records(units, 10, widest_check(), seen, PassLimit{}, options);
  WholePass whole;
  for (const PassPiece& piece : pass.pieces) {
    EXPECT_EQ(piece.before, static_cast<std::int64_t>(whole.records.size()));
    const std::vector<std::string>& records = seen.pieces[piece.piece];
    EXPECT_EQ(piece.records, static_cast<std::int64_t>(records.size()));
    whole.records.insert(whole.records.end(), records.begin(), records.end());
  }
  whole.counted = pass.records;
  whole.ended_by_mark = pass.ended_by_mark;
  whole.last_record_unterminated = pass.last_record_unterminated;
  whole.position = units.find(10)->position;
  return whole;
}

// Cut anywhere, into pieces of a byte (most of them empty, more than a pass
// may cut) up to the whole list, with records longer than a piece, a last
// record with no line feed and a 0x1A record: the records, their count, where
// they end and where the unit stands are those of one read in order.
TEST(PassRecords, EveryCutGivesTheRecordsOfOneReadInOrder) {
  std::mt19937_64 random(404);
  const test_support::TempDir dir;
  for (int round = 0; round < 40; ++round) {
    bench::SyntheticLineList lines(static_cast<std::uint64_t>(round) + 1);
    const int count = 1 + static_cast<int>(random() % 2000);
    std::string content;
    for (int i = 0; i < count; ++i) {
      content += random() % 500 == 0 ? std::string(20'000 + random() % 100'000, '7') : lines.record(i, count);
      if (round % 5 == 4 && i == count / 2) content += "\n\x1a";
      content += '\n';
    }
    if (round % 2 == 1) content.pop_back();  // the last record has no line feed
    const std::string path = dir.file("lines.dat");
    test_support::write_file(path, content);

    ScanOptions in_order;
    in_order.threads = 1;
    const WholePass read = pass_whole(path, in_order);
    ASSERT_EQ(read.last_record_unterminated, round % 2 == 1 && round % 5 != 4) << "round " << round;
    for (const std::int64_t least : {std::int64_t{1}, std::int64_t{1} << (random() % 21), std::int64_t{1} << 20}) {
      ScanOptions threaded;
      threaded.threads = 2 + static_cast<unsigned>(random() % 11);
      threaded.parallel_bytes = 0;
      threaded.least_chunk_bytes = least;
      EXPECT_TRUE(pass_whole(path, threaded) == read)
          << "round " << round << ", " << threaded.threads << " threads, pieces of at least " << least << " bytes";
    }
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace ewdeck::textio
