// The duplicate records of a list read in pieces, found without a table where
// the records come in wavelength order, against a map of every key's first
// record: lists in order, with records out of place, two lists in order one
// after the other, in no order, with long runs of one wavelength, negative
// and zero wavelengths, cut into one to eight pieces, the pieces read as the
// check reads them (again into the table when they turn out of order, and
// again when the decision at the end asks for it).
#include "tools/check/piece_duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ewdeck::tools {
namespace {

constexpr std::size_t keep = 50;

struct Key {
  float WL = 0;
  float CODE = 0;
};

// What the check reports of the list: every duplicate record, the first
// `keep` of them named.
DuplicateRecords::Result by_map(const std::vector<Key>& keys) {
  DuplicateRecords::Result result;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> first_of;
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    if (std::isnan(keys[i].WL)) continue;  // as a record that does not read: never added
    const auto [at, inserted] = first_of.emplace(
        std::pair{DuplicateRecords::key_of(keys[i].WL), DuplicateRecords::key_of(keys[i].CODE)}, i + 1);
    if (inserted) continue;
    ++result.count;
    if (result.first.size() < keep) result.first.push_back(DuplicateRecords::Duplicate{i + 1, at->second});
  }
  return result;
}

// The pieces of the list as the check reads them; a record's offset is its
// index in the list.
class Pieces {
 public:
  Pieces(const std::vector<Key>& keys, std::size_t count) : keys_(keys) {
    for (std::size_t p = 0; p <= count; ++p) bounds_.push_back(keys.size() * p / count);
    for (std::size_t p = 0; p < count; ++p) read(p, false);
  }

  DuplicateRecords::Result duplicate() {
    std::vector<const PieceDuplicates*> read_whole;
    for (const auto& piece : pieces_) read_whole.push_back(piece.get());
    const std::vector<std::size_t> again = pieces_needing_table(
        read_whole,
        [this](std::size_t piece, const PieceDuplicates::Outlier& outlier) { return holds(piece, outlier); });
    for (const std::size_t p : again) {
      EXPECT_FALSE(pieces_[p]->uses_table());
      read(p, true);
      ++read_again_;
    }
    std::vector<std::pair<PieceDuplicates*, std::uint32_t>> joined;
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
      joined.emplace_back(pieces_[p].get(), static_cast<std::uint32_t>(bounds_[p]));
    }
    return join_piece_duplicates(joined, keep, 3);
  }
  // Pieces read again into the table: found out of order part-way, or asked for at the end.
  std::size_t read_again() const noexcept { return read_again_; }
  std::size_t in_table() const {
    return static_cast<std::size_t>(
        std::count_if(pieces_.begin(), pieces_.end(), [](const auto& piece) { return piece->uses_table(); }));
  }

 private:
  void read(std::size_t p, bool table) {
    const std::size_t from = bounds_[p];
    const std::size_t to = bounds_[p + 1];
    for (;;) {
      auto piece = std::make_unique<PieceDuplicates>(keep, table, static_cast<std::int64_t>(from),
                                                     static_cast<std::int64_t>(to));
      bool whole = true;
      for (std::size_t i = from; i < to && whole; ++i) {
        const auto number = static_cast<std::uint32_t>(i - from + 1);
        if (piece->marks(number)) piece->mark(number, static_cast<std::int64_t>(i));
        if (!std::isnan(keys_[i].WL)) whole = piece->add(keys_[i].WL, keys_[i].CODE, number);
      }
      if (whole) {
        piece->seal();
        if (p >= pieces_.size()) pieces_.resize(p + 1);
        pieces_[p] = std::move(piece);
        return;
      }
      if (!table) ++read_again_;
      table = true;
    }
  }

  // As the check looks a key up: only in the stretch the index gives, never
  // the records set aside.
  bool holds(std::size_t p, const PieceDuplicates::Outlier& outlier) {
    const PieceDuplicates& piece = *pieces_[p];
    const PieceDuplicates::Stretch stretch = piece.stretch(DuplicateRecords::key_of(outlier.WL));
    EXPECT_GE(stretch.offset, static_cast<std::int64_t>(bounds_[p]));
    EXPECT_LE(stretch.stop, static_cast<std::int64_t>(bounds_[p + 1]));
    for (auto i = static_cast<std::size_t>(stretch.offset); i < static_cast<std::size_t>(stretch.stop); ++i) {
      const auto number = static_cast<std::uint32_t>(i - bounds_[p] + 1);
      const auto& aside = piece.outliers();
      if (std::any_of(aside.begin(), aside.end(), [&](const auto& other) { return other.record == number; })) continue;
      if (DuplicateRecords::key_of(keys_[i].WL) == DuplicateRecords::key_of(outlier.WL) &&
          DuplicateRecords::key_of(keys_[i].CODE) == DuplicateRecords::key_of(outlier.CODE)) {
        return true;
      }
    }
    return false;
  }

  const std::vector<Key>& keys_;
  std::vector<std::size_t> bounds_;
  std::vector<std::unique_ptr<PieceDuplicates>> pieces_;
  std::size_t read_again_ = 0;
};

enum class Shape { in_order, out_of_place, two_in_order, no_order, long_runs, reversed, signed_zero };

std::vector<Key> list_of(Shape shape, std::size_t n, std::mt19937& random) {
  std::vector<Key> keys;
  const float codes[] = {26.0F, 26.01F, 22.0F, 8.0F};
  // In order, with pairs of equal keys and wavelengths shared by a few codes.
  for (std::size_t i = 0; keys.size() < n; ++i) {
    const float WL = 300.0F + 0.01F * static_cast<float>(i);
    const std::size_t group = random() % 8 == 0 ? 1 + random() % 5 : 1;
    for (std::size_t g = 0; g < group && keys.size() < n; ++g) keys.push_back(Key{WL, codes[random() % 4]});
  }
  switch (shape) {
    case Shape::in_order:
      break;
    case Shape::out_of_place:
      // A few records moved far, some of them copies of records elsewhere.
      for (std::size_t k = 0, moves = 1 + random() % 12; k < moves; ++k) {
        const std::size_t from = random() % n;
        const std::size_t to = random() % n;
        const Key moved = keys[from];
        if (random() % 2 == 0) keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(from));
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(std::min(to, keys.size())), moved);
      }
      keys.resize(n);
      keys.push_back(Key{612.3456F, 92.02F});  // as the benchmarks' list ends
      break;
    case Shape::two_in_order: {
      const std::vector<Key> first(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n / 2));
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(n / 2), keys.end());
      for (std::size_t i = 0; i < first.size(); i += 1 + random() % 3) keys.push_back(first[i]);
      break;
    }
    case Shape::no_order:
      std::shuffle(keys.begin(), keys.end(), random);
      break;
    case Shape::long_runs:
      // One wavelength on more records than a group holds, now and then.
      for (std::size_t i = 0; i + 40 < n; i += 200 + random() % 2000) {
        for (std::size_t k = 0; k < 40; ++k) keys[i + k] = Key{keys[i].WL, static_cast<float>(k % 37)};
      }
      break;
    case Shape::reversed:
      std::reverse(keys.begin(), keys.end());
      break;
    case Shape::signed_zero:
      // Zero, -0 and subnormal wavelengths and codes are one key; negative
      // wavelengths come after every positive one in key order.
      for (std::size_t i = 0; i < n; i += 1 + random() % 50) {
        const float zeros[] = {0.0F, -0.0F, 1e-40F, -1e-41F};
        keys[i] = Key{random() % 3 == 0 ? -keys[i].WL : zeros[random() % 4], zeros[random() % 4]};
      }
      break;
  }
  return keys;
}

TEST(PieceDuplicates, EveryShapeAndCutGivesTheDuplicatesOfAMap) {
  std::mt19937 random(11);
  const Shape shapes[] = {Shape::in_order,  Shape::out_of_place, Shape::two_in_order, Shape::no_order,
                          Shape::long_runs, Shape::reversed,     Shape::signed_zero};
  for (const Shape shape : shapes) {
    for (const std::size_t n : {1U, 7U, 300U, 5000U, 20000U}) {
      const std::vector<Key> keys = list_of(shape, n, random);
      const DuplicateRecords::Result expected = by_map(keys);
      for (const std::size_t count : {1U, 2U, 3U, 8U}) {
        if (count > keys.size()) continue;
        Pieces pieces(keys, count);
        const DuplicateRecords::Result got = pieces.duplicate();
        const std::string where = "shape " + std::to_string(static_cast<int>(shape)) + ", " +
                                  std::to_string(keys.size()) + " records, " + std::to_string(count) + " pieces";
        EXPECT_EQ(got.count, expected.count) << where;
        EXPECT_EQ(got.first, expected.first) << where;
        if (shape == Shape::in_order) {
          EXPECT_EQ(pieces.read_again(), 0U) << where;
          EXPECT_EQ(pieces.in_table(), 0U) << where;
        }
      }
    }
  }
}

// Lists mostly in order with every kind of disorder mixed in at random
// (records moved either way, copies, records never added, runs of one
// wavelength, zero and negative keys), small enough for the index and the
// group limits to be crossed often: EWDECK_DIFFERENTIAL_LONG=1 for 20,000.
TEST(PieceDuplicates, RandomDisorderGivesTheDuplicatesOfAMap) {
  std::mt19937 random(23);
  const int lists = std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? 20'000 : 400;
  for (int l = 0; l < lists; ++l) {
    const std::size_t n = 1 + random() % (random() % 4 == 0 ? 6000 : 600);
    std::vector<Key> keys;
    float WL = 300.0F;
    while (keys.size() < n) {
      WL += random() % 3 == 0 ? 0.0F : 0.01F;  // a third share the wavelength before
      keys.push_back(Key{WL, static_cast<float>(random() % 4)});
    }
    for (std::size_t k = 0, changes = random() % 12; k < changes; ++k) {
      const std::size_t at = random() % keys.size();
      switch (random() % 6) {
        case 0:    // moved later: below the records around it
        case 1: {  // moved earlier: above them
          const Key moved = keys[at];
          keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
          keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(random() % (keys.size() + 1)), moved);
          break;
        }
        case 2:
          keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(random() % (keys.size() + 1)), keys[at]);
          break;
        case 3:
          keys[at].WL = std::numeric_limits<float>::quiet_NaN();
          break;
        case 4:
          for (std::size_t r = 0; r < 40 && at + r < keys.size(); ++r)
            keys[at + r] = Key{keys[at].WL, static_cast<float>(r % 35)};
          break;
        default:
          keys[at].WL = random() % 2 == 0 ? -keys[at].WL : 0.0F;
          break;
      }
    }
    const DuplicateRecords::Result expected = by_map(keys);
    const std::size_t count = 1 + random() % 8;
    if (count > keys.size()) continue;
    Pieces pieces(keys, count);
    const DuplicateRecords::Result got = pieces.duplicate();
    ASSERT_EQ(got.count, expected.count) << "list " << l << ", " << keys.size() << " records, " << count << " pieces";
    ASSERT_EQ(got.first, expected.first) << "list " << l << ", " << keys.size() << " records, " << count << " pieces";
  }
}

// A list in order with a few records moved far, below and above the
// wavelengths around them, as the benchmarks' list ends: read once, with no
// table; the records out of place are looked up in the runs.
TEST(PieceDuplicates, AFewRecordsOutOfPlaceAreReadOnce) {
  const std::size_t n = 20000;
  std::vector<Key> keys;
  for (std::size_t i = 0; i < n; ++i)
    keys.push_back(Key{300.0F + 0.01F * static_cast<float>(i), i % 3 == 0 ? 26.0F : 8.0F});
  // Not next to where the pieces of any count below begin: the first record
  // of a piece cannot tell whether it or the next one is out of place.
  auto near_a_cut = [&](std::size_t at) {
    for (const std::size_t count : {2U, 3U, 8U}) {
      for (std::size_t p = 1; p < count; ++p) {
        const std::size_t cut = n * p / count;
        if (at + 3 >= cut && at <= cut + 3) return true;
      }
    }
    return false;
  };
  std::mt19937 random(5);
  for (int moved = 0; moved < 10;) {
    const std::size_t from = random() % n;
    const std::size_t to = random() % n;
    if (near_a_cut(to) || near_a_cut(from) || (to + 2 > from && to < from + 2)) continue;
    const Key key = keys[from];
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(from));
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(to), key);
    ++moved;
  }
  keys.push_back(Key{612.3456F, 92.02F});
  keys.push_back(keys[4321]);  // a copy of a record elsewhere, which duplicates it
  const DuplicateRecords::Result expected = by_map(keys);
  ASSERT_EQ(expected.count, 1U);
  for (const std::size_t count : {1U, 2U, 3U, 8U}) {
    Pieces pieces(keys, count);
    const DuplicateRecords::Result got = pieces.duplicate();
    EXPECT_EQ(got.count, expected.count) << count << " pieces";
    EXPECT_EQ(got.first, expected.first) << count << " pieces";
  }
  keys.pop_back();
  const DuplicateRecords::Result without_copy = by_map(keys);
  for (const std::size_t count : {1U, 2U, 3U, 8U}) {
    Pieces pieces(keys, count);
    const DuplicateRecords::Result got = pieces.duplicate();
    EXPECT_EQ(got.count, without_copy.count) << count << " pieces";
    EXPECT_EQ(got.first, without_copy.first) << count << " pieces";
    EXPECT_EQ(pieces.read_again(), 0U) << count << " pieces";
    EXPECT_EQ(pieces.in_table(), 0U) << count << " pieces";
  }
}

// The index a record out of place is looked up by: a point that falls inside
// a wavelength's records, and a point whose record turns out to be out of
// place itself, still lead to every record of the wavelength.
TEST(PieceDuplicates, TheIndexLeadsToEveryRecordOfAWavelength) {
  auto in_threes = [] {
    std::vector<Key> keys;  // three codes at each wavelength
    for (int i = 0; i < 3000; ++i)
      keys.push_back(Key{300.0F + 0.01F * static_cast<float>(i / 3), 1.0F + static_cast<float>(i % 3)});
    return keys;
  };
  const std::size_t mark = PieceDuplicates::index_interval;  // the record the first point falls on, from 0
  std::vector<Key> inside = in_threes();
  ASSERT_EQ(mark % 3, 1U);             // the point lies on the second record of a wavelength ...
  inside.push_back(inside[mark - 1]);  // ... and this copies the first
  std::vector<Key> stands_out = in_threes();
  stands_out.insert(stands_out.begin() + static_cast<std::ptrdiff_t>(mark), Key{900.0F, 7.0F});
  stands_out.push_back(stands_out[mark + 2]);    // a record after the one out of place
  std::vector<Key> two_stand_out = in_threes();  // the second found out of place once the first is
  two_stand_out.insert(two_stand_out.begin() + static_cast<std::ptrdiff_t>(mark),
                       {Key{900.0F, 7.0F}, Key{800.0F, 7.0F}});
  two_stand_out.push_back(two_stand_out[mark + 3]);
  // The same, with so many records that are never added (as unreadable ones
  // are not) between the two that each takes an index point of its own.
  std::vector<Key> apart = in_threes();
  std::vector<Key> between(PieceDuplicates::index_interval + 5, Key{std::numeric_limits<float>::quiet_NaN(), 0.0F});
  between.front() = Key{900.0F, 7.0F};
  between.back() = Key{800.0F, 7.0F};
  apart.insert(apart.begin() + static_cast<std::ptrdiff_t>(mark), between.begin(), between.end());
  apart.push_back(apart[mark + between.size() + 2]);
  for (const std::vector<Key>* keys : {&inside, &stands_out, &two_stand_out, &apart}) {
    const DuplicateRecords::Result expected = by_map(*keys);
    ASSERT_EQ(expected.count, 1U);
    Pieces pieces(*keys, 1);
    const DuplicateRecords::Result got = pieces.duplicate();
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.first, expected.first);
  }
}

// Equal keys where the pieces meet, and a piece of one wavelength between
// two others: the join names the first record of the whole list.
TEST(PieceDuplicates, KeysSharedWherePiecesMeetNameTheFirstRecord) {
  std::vector<Key> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(Key{400.0F + static_cast<float>(i), 26.0F});
  for (int i = 0; i < 12; ++i) keys.push_back(Key{406.0F, i % 2 == 0 ? 26.0F : 8.0F});
  for (int i = 0; i < 6; ++i) keys.push_back(Key{406.0F + static_cast<float>(i), 26.0F});
  const DuplicateRecords::Result expected = by_map(keys);
  ASSERT_EQ(expected.count, 11U);
  for (const std::size_t count : {1U, 2U, 3U, 4U, 6U, 8U}) {
    Pieces pieces(keys, count);
    const DuplicateRecords::Result got = pieces.duplicate();
    EXPECT_EQ(got.count, expected.count) << count << " pieces";
    EXPECT_EQ(got.first, expected.first) << count << " pieces";
    EXPECT_EQ(pieces.in_table(), 0U) << count << " pieces";
  }
}

}  // namespace
}  // namespace ewdeck::tools
