// Records that a first-match search can never return, and the memory the
// check keeps for finding them.
#include "tools/check/duplicate_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace ewdeck::tools {
namespace {

using Duplicate = DuplicateRecords::Duplicate;

TEST(DuplicateRecords, EveryLaterRecordOfAPairNamesTheFirst) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DuplicateRecords duplicate;
  duplicate.add(400.0F, 26.0F, 1);
  duplicate.add(400.0F, 26.01F, 2);    // another code
  duplicate.add(400.0001F, 26.0F, 3);  // another wavelength
  duplicate.add(400.0F, 26.0F, 4);
  duplicate.add(0.0F, -0.0F, 5);
  duplicate.add(-0.0F, 1e-40F, 6);  // -0 is 0, and a subnormal code is 0 to the match test
  duplicate.add(nan, 26.0F, 7);     // never matches: never duplicates or is duplicate
  duplicate.add(nan, 26.0F, 8);
  duplicate.add(400.0F, 26.0F, 9);
  const DuplicateRecords::Result result = duplicate.finish(10);
  EXPECT_EQ(result.count, 3U);
  EXPECT_EQ(result.first, (std::vector<Duplicate>{{4, 1}, {6, 5}, {9, 1}}));
}

// Across many chunks: each chunk put in buckets on its own, the buckets of
// every chunk looked through together.
TEST(DuplicateRecords, AcrossChunksKeepsTheLowestRecords) {
  DuplicateRecords duplicate;
  const std::uint32_t n = 3 * DuplicateRecords::chunk_entries + 123;
  // Wavelengths repeat every 100,000 records, in descending order so that
  // no chunk order helps.
  for (std::uint32_t record = 1; record <= n; ++record) {
    duplicate.add(static_cast<float>(100000 - (record - 1) % 100000), 26.0F, record);
  }
  const DuplicateRecords::Result result = duplicate.finish(3);
  EXPECT_EQ(result.count, n - 100000U);
  EXPECT_EQ(result.first, (std::vector<Duplicate>{{100001, 1}, {100002, 2}, {100003, 3}}));
}

// A list in wavelength order: chunks already sorted and in order, with pairs
// that straddle chunk boundaries.
TEST(DuplicateRecords, InWavelengthOrderAcrossChunks) {
  DuplicateRecords duplicate;
  const std::uint32_t n = 3 * DuplicateRecords::chunk_entries;
  std::vector<Duplicate> expected;
  for (std::uint32_t record = 1; record <= n; ++record) {
    // Every record whose number is a multiple of 65536 repeats the one before it.
    const std::uint32_t line = record % DuplicateRecords::chunk_entries == 0 ? record - 1 : record;
    if (line != record) expected.push_back({record, line});
    duplicate.add(300.0F + 0.001F * static_cast<float>(line), 26.0F, record);
  }
  const DuplicateRecords::Result result = duplicate.finish(10);
  EXPECT_EQ(result.count, 3U);
  EXPECT_EQ(result.first, expected);
}

TEST(DuplicateRecords, TwelveBytesARecord) {
  DuplicateRecords duplicate;
  EXPECT_EQ(duplicate.bytes_held(), 0U);
  const std::size_t n = 5 * DuplicateRecords::chunk_entries + 1;
  for (std::size_t record = 1; record <= n; ++record) {
    duplicate.add(static_cast<float>(record), 1.0F, static_cast<std::uint32_t>(record));
  }
  EXPECT_LE(duplicate.bytes_held(), 12 * n + 12 * DuplicateRecords::chunk_entries);
  duplicate.finish(0);
  EXPECT_EQ(duplicate.bytes_held(), 0U);
}

// Parts appended with their record offsets, and the buckets shared out over
// threads: the same duplicate records as one part alone, in wavelength order
// or not, with keys that span the parts and the threads' shares.
TEST(DuplicateRecords, AppendedPartsAndThreadsGiveTheSameResult) {
  std::mt19937 random(3);
  for (const bool ordered : {true, false}) {
    for (const std::uint32_t n : {5U, 1000U, 2 * static_cast<std::uint32_t>(DuplicateRecords::chunk_entries) + 77}) {
      std::vector<std::pair<float, float>> keys(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const auto WL = static_cast<float>(ordered ? i / 3 : random() % (n / 2 + 1));
        keys[i] = {WL, static_cast<float>(random() % 3)};
      }
      // Every record whose key an earlier one holds, by a map.
      DuplicateRecords::Result expected;
      std::map<std::pair<float, float>, std::uint32_t> first_of;
      for (std::uint32_t i = 0; i < n; ++i) {
        const auto [at, inserted] = first_of.emplace(keys[i], i + 1);
        if (inserted) continue;
        ++expected.count;
        if (expected.first.size() < 50) expected.first.push_back(Duplicate{i + 1, at->second});
      }
      ASSERT_GT(expected.count, 0U);
      for (const unsigned threads : {1U, 2U, 5U, 8U}) {
        DuplicateRecords joined;
        std::uint32_t from = 0;
        for (unsigned part = 1; part <= 3; ++part) {
          const std::uint32_t to = n * part / 3;
          DuplicateRecords piece;
          for (std::uint32_t i = from; i < to; ++i) piece.add(keys[i].first, keys[i].second, i - from + 1);
          piece.seal();
          joined.append(std::move(piece), from);
          from = to;
        }
        const DuplicateRecords::Result got = joined.finish(50, threads);
        EXPECT_EQ(got.count, expected.count) << n << " records, " << threads << " threads";
        EXPECT_EQ(got.first, expected.first) << n << " records, " << threads << " threads";
      }
    }
  }
}

// Chunks out of order go by buckets of a hash of their keys: every duplicate
// and the record it names, for keys that share their high bytes (wavelengths
// of a list, a few codes), keys repeated far more often than a bucket holds
// keys, and every key the same (one bucket holding every entry).
TEST(DuplicateRecords, OutOfOrderChunksNameEveryDuplicateAndItsFirst) {
  std::mt19937 random(11);
  const float codes[] = {26.0F, 26.01F, 22.0F, 14.0F, 92.02F, 0.0F};
  struct Shape {
    const char* name;
    std::uint32_t wavelengths;  // distinct wavelengths drawn from
    std::uint32_t codes;        // distinct codes drawn from
  };
  const Shape shapes[] = {{"a list's wavelengths", 40'000, 6}, {"few keys", 3, 2}, {"one key", 1, 1}};
  for (const Shape& shape : shapes) {
    const std::uint32_t n = DuplicateRecords::chunk_entries + 5'000;
    std::vector<std::pair<float, float>> keys(n);
    for (auto& key : keys) {
      key = {300.0F + 0.0001F * static_cast<float>(random() % shape.wavelengths) * 17.0F,
             codes[random() % shape.codes]};
    }
    DuplicateRecords::Result expected;
    std::map<std::pair<float, float>, std::uint32_t> first_of;
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto [at, inserted] = first_of.emplace(keys[i], i + 1);
      if (inserted) continue;
      ++expected.count;
      expected.first.push_back(Duplicate{i + 1, at->second});
    }
    DuplicateRecords duplicate;
    for (std::uint32_t i = 0; i < n; ++i) duplicate.add(keys[i].first, keys[i].second, i + 1);
    const DuplicateRecords::Result got = duplicate.finish(n);
    EXPECT_EQ(got.count, expected.count) << shape.name;
    EXPECT_EQ(got.first, expected.first) << shape.name;
  }
}

// Full chunks in wavelength order are kept as they are and the others put in
// buckets; a list that mixes them, or whose chunks in order overlap (two
// lists in order one after the other), still names every duplicate and the
// first record of its key, on one thread or several, with more chunks in
// order to put in buckets at the end than threads, or fewer.
TEST(DuplicateRecords, ChunksInOrderAndOutOfOrderTogether) {
  enum Part { ascending, shuffled };
  struct Case {
    const char* name;
    std::vector<Part> parts;  // each one full chunk
  };
  const Case cases[] = {
      {"in order, out of order, in order", {ascending, shuffled, ascending}},
      {"out of order, then in order", {shuffled, ascending}},
      {"two lists in order", {ascending, ascending}},
      {"four lists in order, then one out of order", {ascending, ascending, ascending, ascending, shuffled}},
  };
  std::mt19937 random(17);
  const auto part_size = static_cast<std::uint32_t>(DuplicateRecords::chunk_entries);
  for (const Case& c : cases) {
    std::vector<std::pair<float, float>> keys;
    for (const Part part : c.parts) {
      std::vector<std::pair<float, float>> these(part_size);
      // Some 30,000 wavelengths and two codes, shared by every part.
      for (std::uint32_t i = 0; i < part_size; ++i) {
        const auto w = static_cast<std::uint32_t>(i * 30'000ULL / part_size);
        these[i] = {400.0F + 0.01F * static_cast<float>(w), w % 7 == 0 ? 26.01F : 26.0F};
      }
      if (part == shuffled) std::shuffle(these.begin(), these.end(), random);
      keys.insert(keys.end(), these.begin(), these.end());
    }
    DuplicateRecords::Result expected;
    std::map<std::pair<float, float>, std::uint32_t> first_of;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(keys.size()); ++i) {
      const auto [at, inserted] = first_of.emplace(keys[i], i + 1);
      if (inserted) continue;
      ++expected.count;
      if (expected.first.size() < 50) expected.first.push_back(Duplicate{i + 1, at->second});
    }
    for (const unsigned threads : {1U, 3U, 4U}) {
      DuplicateRecords duplicate;
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(keys.size()); ++i)
        duplicate.add(keys[i].first, keys[i].second, i + 1);
      const DuplicateRecords::Result got = duplicate.finish(50, threads);
      EXPECT_EQ(got.count, expected.count) << c.name << ", " << threads << " threads";
      EXPECT_EQ(got.first, expected.first) << c.name << ", " << threads << " threads";
    }
  }
}

// Tables filled at once on threads, each filing a small chunk every few
// hundred entries, lie side by side in the blocks their chunks are carved
// from, over more than one block; a table finished and gone early leaves
// the others' entries as they were.
TEST(DuplicateRecords, TablesFilledAtOnceKeepTheirOwnEntries) {
  constexpr std::size_t tables = 4;
  const std::uint32_t sizes[tables] = {20'000, 200'000, 170'000, 190'000};
  static_assert(20'000 + 200'000 + 170'000 + 190'000 > DuplicateRecords::carved_block_entries);
  std::vector<std::pair<float, float>> keys[tables];
  DuplicateRecords::Result expected[tables];
  std::mt19937 random(23);
  for (std::size_t t = 0; t < tables; ++t) {
    std::map<std::pair<float, float>, std::uint32_t> first_of;
    for (std::uint32_t i = 1; i <= sizes[t]; ++i) {
      const std::pair<float, float> key{300.0F + 0.01F * static_cast<float>(random() % 50'000),
                                        random() % 3 == 0 ? 26.01F : 26.0F};
      keys[t].push_back(key);
      const auto [at, inserted] = first_of.emplace(key, i);
      if (inserted) continue;
      ++expected[t].count;
      if (expected[t].first.size() < 50) expected[t].first.push_back(Duplicate{i, at->second});
    }
  }
  DuplicateRecords::Result got[tables];
  {
    std::vector<std::jthread> fillers;
    for (std::size_t t = 0; t < tables; ++t) {
      fillers.emplace_back([&, t] {
        DuplicateRecords duplicate;
        for (std::uint32_t i = 1; i <= sizes[t]; ++i) {
          duplicate.add(keys[t][i - 1].first, keys[t][i - 1].second, i);
          if (i % (300 + 100 * t) == 0) duplicate.seal();
        }
        got[t] = duplicate.finish(50);
      });
    }
  }
  for (std::size_t t = 0; t < tables; ++t) {
    EXPECT_EQ(got[t].count, expected[t].count) << "table " << t;
    EXPECT_EQ(got[t].first, expected[t].first) << "table " << t;
  }
}

}  // namespace
}  // namespace ewdeck::tools
