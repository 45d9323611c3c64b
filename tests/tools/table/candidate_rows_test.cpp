// The candidate rows of find --table against the match test itself: no row
// the test accepts is ever left out, no row is offered twice, and a record
// costs only the rows whose windows hold it, however wide one of them is.
#include "tools/table/candidate_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "deck/line_search.h"

namespace ewdeck::tools {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

MeasuredLine row(float WLOBS, float WLTOL, float CODE1) {
  MeasuredLine line;
  line.WLOBS = WLOBS;
  line.WLTOL = WLTOL;
  line.CODE1 = CODE1;
  return line;
}

std::vector<int> visits(const CandidateRows& candidates, std::size_t rows, float WL, float CODE) {
  std::vector<int> count(rows);
  candidates.for_each(WL, CODE, [&](std::size_t r) { ++count.at(r); });
  return count;
}

// Random tables of every size the tree shapes differ in (one window, a power
// of two, one more), with wide, negative, infinite, NaN and subnormal
// tolerances, against records at, beside and between the rows.
TEST(CandidateRows, OffersEveryRowTheMatchTestAcceptsOnce) {
  std::mt19937 random(15);
  const float specials[] = {0.0F, -0.0F, 1e-40F, -1e-40F, 1e-45F, 1.2e-38F, 3e38F, -3e38F, inf, -inf, nan};
  auto pick = [&](float centre, float spread) {
    switch (random() % 6) {
      case 0:
        return specials[random() % std::size(specials)];
      case 1:
        return centre;
      case 2:
        return std::nextafter(centre, random() % 2 ? 1e30F : -1e30F);
      default:
        return centre + std::uniform_real_distribution<float>(-spread, spread)(random) *
                            std::pow(10.0F, -static_cast<float>(random() % 7));
    }
  };
  const float codes[] = {26.01F, 0.0F, -0.0F, 1e-40F, nan};
  std::size_t matched = 0;
  for (const std::size_t size : {1U, 2U, 7U, 64U, 65U, 1000U}) {
    std::vector<MeasuredLine> lines;
    for (std::size_t i = 0; i < size; ++i) {
      const float tolerance = random() % 20 == 0 ? 500.0F : pick(0.0F, 2.0F);
      lines.push_back(row(pick(400.0F, 5.0F), random() % 4 == 0 ? tolerance : std::fabs(tolerance),
                          codes[random() % std::size(codes)]));
    }
    const CandidateRows candidates(lines);
    for (int n = 0; n < 3000; ++n) {
      const float WL = pick(lines[random() % lines.size()].WLOBS, 1.0F);
      const float CODE = codes[random() % std::size(codes)];
      const std::vector<int> count = visits(candidates, lines.size(), WL, CODE);
      for (std::size_t r = 0; r < lines.size(); ++r) {
        const MeasuredLine& line = lines[r];
        ASSERT_LE(count[r], 1) << "row " << r << " offered twice";
        if (!deck::line_matches(WL, line.WLOBS, line.WLTOL, CODE, line.CODE1)) continue;
        ++matched;
        ASSERT_EQ(count[r], 1) << "WL " << WL << " CODE " << CODE << " row " << line.WLOBS << " +- " << line.WLTOL
                               << " code " << line.CODE1;
      }
    }
  }
  EXPECT_GT(matched, 5000U);
}

// Narrow rows 0.01 apart and one row of tolerance 1000 over all of them.
TEST(CandidateRows, AWideRowCostsOnlyItsOwnMatches) {
  std::vector<MeasuredLine> lines;
  for (int i = 0; i < 10000; ++i) lines.push_back(row(400.0F + 0.01F * static_cast<float>(i), 0.001F, 26.0F));
  lines.push_back(row(500.0F, 1000.0F, 26.0F));
  const std::size_t wide = lines.size() - 1;
  const CandidateRows candidates(lines);

  struct Case {
    float WL;
    float CODE;
    std::size_t offered;  // rows visited
    bool narrow;          // one of them a narrow row
  };
  const Case cases[] = {
      {400.005F, 26.0F, 1, false},  // between two narrow rows
      {450.0F, 26.0F, 2, true},     // on a narrow row
      {1400.0F, 26.0F, 1, false},   // past every narrow row, inside the wide one
      {1600.0F, 26.0F, 0, false},   // outside everything
      {-500.0F, 26.0F, 1, false},   // the wide row's lowest end
      {450.0F, 22.0F, 0, false},    // another code
      {nan, 26.0F, 0, false},       // a NaN record
  };
  for (const Case& c : cases) {
    const std::vector<int> count = visits(candidates, lines.size(), c.WL, c.CODE);
    std::size_t offered = 0;
    for (const int n : count) offered += static_cast<std::size_t>(n);
    EXPECT_EQ(offered, c.offered) << c.WL;
    EXPECT_EQ(offered - static_cast<std::size_t>(count[wide]) == 1, c.narrow) << c.WL;
  }
}

// The table's filter may let through rows that fail the exact test, never
// skip one that passes it.
TEST(CandidateRows, NeverMissesARowTheMatchTestAccepts) {
  std::mt19937 random(20);
  std::uniform_real_distribution<float> around(-2.0F, 2.0F);
  const float specials[] = {0.0F,
                            -0.0F,
                            1e-40F,
                            -1e-40F,
                            1e-38F,
                            3e38F,
                            -3e38F,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  auto value = [&](float centre) {
    switch (random() % 4) {
      case 0:
        return specials[random() % std::size(specials)];
      case 1:
        return centre;
      case 2:
        return std::nextafter(centre, random() % 2 ? 1e30F : -1e30F);
      default:
        return centre + around(random) * std::pow(10.0F, -static_cast<float>(random() % 8));
    }
  };
  std::vector<MeasuredLine> lines;
  for (int i = 0; i < 400; ++i) {
    MeasuredLine line;
    line.WLOBS = value(400.0F);
    line.WLTOL = random() % 3 == 0 ? value(0.0F) : std::fabs(value(0.0F));
    line.CODE1 = random() % 2 ? 26.01F : value(0.0F);
    lines.push_back(line);
  }
  const CandidateRows candidates(lines);
  int matched = 0;
  for (int n = 0; n < 20000; ++n) {
    const float WL = value(lines[random() % lines.size()].WLOBS);
    const float CODE = random() % 2 ? 26.01F : value(0.0F);
    std::vector<bool> visited(lines.size());
    candidates.for_each(WL, CODE, [&](std::size_t row) { visited[row] = true; });
    for (std::size_t row = 0; row < lines.size(); ++row) {
      const MeasuredLine& line = lines[row];
      if (!deck::line_matches(WL, line.WLOBS, line.WLTOL, CODE, line.CODE1)) continue;
      ++matched;
      ASSERT_TRUE(visited[row]) << "WL " << WL << " CODE " << CODE << " row " << line.WLOBS << " +- " << line.WLTOL
                                << " code " << line.CODE1;
    }
  }
  EXPECT_GT(matched, 10000);
}

}  // namespace
}  // namespace ewdeck::tools
