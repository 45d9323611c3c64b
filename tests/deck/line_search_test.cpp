// The two pure pieces of the line-list search: the species index of a code and
// the match test of a record against the measured line.
#include "deck/line_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using ewdeck::deck::line_matches;
using ewdeck::deck::species_index;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

struct SpeciesCase {
  float code;
  std::int32_t nelion;
};

TEST(SpeciesIndex, CodesOfTheLineList) {
  // 56.01 is held as slightly less than 56.01; the added 0.1 still gives 332.
  const SpeciesCase cases[] = {
      {1.00F, 1},    {2.01F, 8},    {6.00F, 31},   {8.01F, 44}, {14.01F, 80},  {26.00F, 151},   {26.01F, 152},
      {26.02F, 153}, {56.01F, 332}, {92.02F, 549}, {0.00F, -5}, {-1.00F, -11}, {-26.01F, -161},
  };
  for (const SpeciesCase& c : cases) EXPECT_EQ(species_index(c.code), c.nelion) << "code " << c.code;
}

TEST(SpeciesIndex, EveryFloatHasAnIndex) {
  // NaN counts as code 0; codes beyond the integer range saturate.
  const SpeciesCase cases[] = {
      {nan, -5},
      {-nan, -5},
      {inf, int32_max},
      {-inf, int32_min},
      {1e30F, int32_max},
      {-1e30F, int32_min},
      {std::numeric_limits<float>::max(), int32_max},
      {-std::numeric_limits<float>::max(), int32_min},
      {4.0e8F, int32_max},  // 6*iz alone is past the int32 range
      {-4.0e8F, int32_min},
      {1e-40F, -5},  // subnormal: taken as zero
      {-1e-40F, -5},
  };
  for (const SpeciesCase& c : cases) EXPECT_EQ(species_index(c.code), c.nelion) << "code " << c.code;
}

TEST(SpeciesIndex, LargestCodeWhoseIndexStillFits) {
  // 6*(iz-1)+1 <= INT32_MAX up to iz = 357913942; the float nearest below that is exact.
  EXPECT_EQ(species_index(357913920.0F), 6 * (357913920 - 1) + 1);
  EXPECT_EQ(species_index(-357913920.0F), 6 * (-357913920 - 1) + 1);
}

struct MatchCase {
  float wl, wlobs, wltol, code, code1;
  bool matches;
};

TEST(LineMatches, SinglePrecisionWindowAndExactCode) {
  const MatchCase cases[] = {
      // Zero tolerance: only equal single-precision values.
      {400.0F, 400.0F, 0.0F, 26.01F, 26.01F, true},
      {std::nextafter(400.0F, 500.0F), 400.0F, 0.0F, 26.01F, 26.01F, false},
      // The decimal texts would say yes; the binary32 difference is just over the tolerance.
      {400.0F, 400.01F, 0.01F, 26.01F, 26.01F, false},
      {500.0F, 500.02F, 0.02F, 26.01F, 26.01F, true},
      // A negative tolerance never matches, not even an exact wavelength.
      {400.0F, 400.0F, -0.01F, 26.01F, 26.01F, false},
      // Codes compare exactly.
      {400.0F, 400.0F, 0.1F, 26.01F, 26.0F, false},
      {400.0F, 400.0F, 0.1F, 26.0F, 26.01F, false},
      {400.0F, 400.0F, 0.1F, 26.01F, 26.01F, true},
      // NaN anywhere never matches.
      {nan, 400.0F, 0.1F, 26.01F, 26.01F, false},
      {400.0F, nan, 0.1F, 26.01F, 26.01F, false},
      {400.0F, 400.0F, nan, 26.01F, 26.01F, false},
      {400.0F, 400.0F, 0.1F, nan, nan, false},
      {400.0F, 400.0F, 0.1F, 26.01F, nan, false},
      // An infinite wavelength is outside any finite window; inf - inf is NaN.
      {inf, inf, inf, 26.01F, 26.01F, false},
      {inf, 400.0F, 0.1F, 26.01F, 26.01F, false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(line_matches(c.wl, c.wlobs, c.wltol, c.code, c.code1), c.matches)
        << c.wl << " " << c.wlobs << " " << c.wltol << " " << c.code << " " << c.code1;
  }
}

TEST(LineMatches, SubnormalValuesCountAsZero) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float smallest_normal = std::numeric_limits<float>::min();
  const MatchCase cases[] = {
      // A subnormal tolerance is a zero tolerance.
      {400.0F, 400.0F, tiny, 26.01F, 26.01F, true},
      // A subnormal difference is no difference, also against a zero tolerance.
      {smallest_normal + tiny, smallest_normal, 0.0F, 26.01F, 26.01F, true},
      {smallest_normal, smallest_normal + tiny, 0.0F, 26.01F, 26.01F, true},
      // Subnormal codes equal zero and each other.
      {400.0F, 400.0F, 0.0F, tiny, 0.0F, true},
      {400.0F, 400.0F, 0.0F, -tiny, 2 * tiny, true},
      // A normal difference still counts.
      {2 * smallest_normal, 0.0F, 0.0F, 26.01F, 26.01F, false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(line_matches(c.wl, c.wlobs, c.wltol, c.code, c.code1), c.matches)
        << c.wl << " " << c.wlobs << " " << c.wltol << " " << c.code << " " << c.code1;
  }
}

}  // namespace
