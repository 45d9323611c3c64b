// The benchmarks' line lists are what their figures claim: in wavelength
// order (or the same records shuffled), with the species mix of a real list,
// and the measured line of every shape matched, by the search's exact test,
// by its one record at the place the shape says. A figure for "the last
// record is the only match" means nothing if an earlier record matches too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "realistic_line_list.h"
#include "textio/input_editing.h"

namespace ewdeck::bench {
namespace {

struct Fields {
  float wl = 0;
  float code = 0;
};

Fields fields_of(const std::string& record) {
  Fields f;
  EXPECT_EQ(textio::decode_real(record.substr(0, 11), 4, f.wl).error, textio::DecodeError::none) << record;
  EXPECT_EQ(textio::decode_real(record.substr(18, 6), 2, f.code).error, textio::DecodeError::none) << record;
  return f;
}

std::vector<std::string> records_of(const RealisticLineList& list) {
  std::vector<std::string> records;
  for (std::int64_t p = 0; p < list.count(); ++p) records.push_back(list.record_at(p));
  return records;
}

struct ShapeCase {
  ListShape shape;
  ListOrder order;
  std::int64_t count;
  std::int64_t expected_position;
};

TEST(BenchLineLists, TheMeasuredLineMatchesOnlyWhereTheShapeSays) {
  const ShapeCase cases[] = {
      {ListShape::fe2_last, ListOrder::sorted, 20'000, 19'999},
      {ListShape::fe2_last, ListOrder::shuffled, 20'000, 19'999},
      {ListShape::unshared, ListOrder::sorted, 20'000, 19'999},
      {ListShape::unshared, ListOrder::shuffled, 20'000, 19'999},
      {ListShape::fe1_middle, ListOrder::sorted, 20'001, 10'000},
      {ListShape::fe1_middle, ListOrder::shuffled, 20'001, 10'000},
      {ListShape::rows300, ListOrder::sorted, 20'000, 19'999},
      // So dense that records stand within the tolerance of the measured line.
      {ListShape::fe2_last, ListOrder::sorted, 20'000'000, 19'999'999},
  };
  for (const ShapeCase& c : cases) {
    const RealisticLineList list(c.count, c.shape, c.order);
    const MeasuredLine target = list.target();
    const float WLOBS = std::strtof(target.wavelength.c_str(), nullptr);
    const float WLTOL = std::strtof(target.tolerance.c_str(), nullptr);
    const float CODE1 = std::strtof(target.code.c_str(), nullptr);
    std::vector<std::int64_t> matches;
    // Of the dense list only its end, where the measured line stands.
    for (std::int64_t p = std::max<std::int64_t>(0, c.count - 50'000); p < c.count; ++p) {
      const Fields f = fields_of(list.record_at(p));
      if (deck::line_matches(f.wl, WLOBS, WLTOL, f.code, CODE1)) matches.push_back(p);
    }
    EXPECT_EQ(matches, std::vector<std::int64_t>{c.expected_position})
        << shape_name(c.shape) << ", " << order_name(c.order) << ", " << c.count << " records";
    EXPECT_EQ(list.target_position(), c.expected_position);
  }
}

TEST(BenchLineLists, SortedListsRunInWavelengthOrderAndShuffledOnesHoldTheSameRecords) {
  for (const ListShape shape : {ListShape::fe2_last, ListShape::unshared, ListShape::fe1_middle}) {
    const std::vector<std::string> sorted = records_of(RealisticLineList(10'000, shape, ListOrder::sorted));
    const std::vector<std::string> shuffled = records_of(RealisticLineList(10'000, shape, ListOrder::shuffled));
    float previous = 300.0F;
    for (const std::string& r : sorted) {
      ASSERT_EQ(r.size(), 166U);
      const float wl = fields_of(r).wl;
      ASSERT_GE(wl, previous) << r;
      previous = wl;
    }
    EXPECT_LE(previous, 2000.0F);
    EXPECT_NE(sorted, shuffled);
    // Out of order: at least a third of neighbours stand the wrong way round.
    int descents = 0;
    for (std::size_t i = 1; i < shuffled.size(); ++i)
      descents += fields_of(shuffled[i]).wl < fields_of(shuffled[i - 1]).wl;
    EXPECT_GT(descents, 3'000);
    std::vector<std::string> a = sorted, b = shuffled;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

TEST(BenchLineLists, TheSpeciesMixIsThatOfARealList) {
  const std::vector<std::string> records =
      records_of(RealisticLineList(100'000, ListShape::fe2_last, ListOrder::sorted));
  std::map<std::string, int> by_code;
  int stage[3] = {0, 0, 0};
  int damping_missing = 0;
  int blue = 0;
  for (const std::string& r : records) {
    ++by_code[r.substr(18, 6)];
    ++stage[r[23] - '0'];
    damping_missing += r.substr(92, 6) == "  0.00";
    blue += fields_of(r).wl < 1000.0F;
  }
  const auto share = [&](int n) { return static_cast<double>(n) / static_cast<double>(records.size()); };
  EXPECT_NEAR(share(by_code[" 26.00"]), 0.30, 0.01);
  EXPECT_NEAR(share(by_code[" 26.01"]), 0.12, 0.01);
  for (const char* code : {" 22.00", " 24.00", " 28.00", " 27.00", " 23.00", " 25.00", " 20.00", " 14.00"}) {
    EXPECT_GT(share(by_code[code]), 0.01) << code;
    EXPECT_LT(share(by_code[code]), 0.07) << code;
  }
  EXPECT_GT(by_code.size(), 50U);  // a tail of rare species
  EXPECT_NEAR(share(stage[0]), 0.62, 0.02);
  EXPECT_NEAR(share(stage[1]), 0.35, 0.02);
  EXPECT_NEAR(share(stage[2]), 0.03, 0.01);
  // Van der Waals damping set in most lines, missing in some.
  EXPECT_NEAR(share(damping_missing), 0.15, 0.02);
  // Log-uniform from 300 to 2000 nm: below 1000 nm ln(10/3)/ln(20/3) of the lines.
  EXPECT_NEAR(share(blue), 0.635, 0.01);
}

TEST(BenchLineLists, TablesOfferCommonSpeciesSpreadOverTheList) {
  const RealisticLineList list(30'000, ListShape::rows300, ListOrder::sorted);
  const std::vector<MeasuredLine> table = list.table(300);
  ASSERT_EQ(table.size(), 300U);
  EXPECT_EQ(table.back().wavelength, list.target().wavelength);
  const std::vector<std::string> records = records_of(list);
  std::size_t next = 0;
  for (std::size_t row = 0; row + 1 < table.size(); ++row) {
    const float code = std::strtof(table[row].code.c_str(), nullptr);
    EXPECT_TRUE(std::any_of(species_mix.begin(), species_mix.end(), [&](const Species& s) {
      return s.common && static_cast<float>(s.code) == code;
    })) << table[row].code;
    // Each row is a record of the list, further down than the row before.
    const std::string wl = table[row].wavelength;
    while (next < records.size() && records[next].substr(0, 11).find(wl) == std::string::npos) ++next;
    ASSERT_LT(next, records.size()) << wl;
    EXPECT_EQ(fields_of(records[next]).code, code);
    ++next;
  }
  // Spread: the 150th row stands near the middle of the list.
  EXPECT_NEAR(std::strtof(table[150].wavelength.c_str(), nullptr), fields_of(records[15'000]).wl, 5.0F);
}

}  // namespace
}  // namespace ewdeck::bench
