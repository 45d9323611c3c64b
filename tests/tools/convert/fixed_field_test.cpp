// A field edited with its width and digits known writes what the record
// layer's F editor writes, byte for byte, and fits or overflows as it does:
// for every real field of the line list's layout, over any bit pattern,
// values near a rounding tie and values near the field's widest.
#include "tools/convert/fixed_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "textio/output_editing.h"

namespace ewdeck::tools {
namespace {

long rounds(long quick, long thorough) { return std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? thorough : quick; }

template <unsigned width, unsigned digits>
void expect_as_edit_fixed(float value) {
  std::string fast(width, '?');
  std::string general(width, '?');
  const bool fits = edit_fixed_field<width, digits>(value, fast.data());
  const bool general_fits = textio::edit_fixed(value, width, digits, general.data());
  ASSERT_EQ(fast, general) << std::hexfloat << value;
  ASSERT_EQ(fits, general_fits) << std::hexfloat << value;
}

// Values of every kind for an F(width).(digits) field.
template <unsigned width, unsigned digits>
void edit_many(std::uint32_t seed) {
  std::mt19937 random(seed);
  const double scale = std::pow(10.0, digits);
  const double widest = std::pow(10.0, width - digits - 1);  // the whole part's columns, all nines
  for (const float special : {0.0F, -0.0F, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()})
    expect_as_edit_fixed<width, digits>(special);
  for (long i = 0; i < rounds(400'000, 40'000'000); ++i) {
    float value = 0;
    switch (i % 4) {
      case 0:  // any bits at all
        value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        break;
      case 1: {  // a tie of the last digit, and the floats beside it
        const double tie = (static_cast<double>(random() % 2'000'000) + 0.5) / scale;
        value = static_cast<float>(tie);
        for (int step = static_cast<int>(random() % 3); step > 0; --step)
          value = std::nextafter(value, random() % 2 == 0 ? 0.0F : 1e30F);
        break;
      }
      case 2:  // near the widest value the field holds, and the narrowest of a negative
        value = static_cast<float>(widest * (0.9 + static_cast<double>(random() % 200'001) / 1'000'000.0));
        break;
      default:  // the values of an extract: a few digits, often small
        value = static_cast<float>(static_cast<double>(static_cast<int>(random() % 2'000'001) - 1'000'000) /
                                   std::pow(10.0, random() % 8));
        break;
    }
    if (random() % 2 == 0) value = -value;
    expect_as_edit_fixed<width, digits>(value);
  }
}

// The list's real fields: WL, GFLOG, CODE and the damping, E and EP, XJ and XJP, X1, X2 and ALPHA.
TEST(FixedField, EveryRealFieldOfTheListAsTheRecordLayer) {
  edit_many<11, 4>(1);
  edit_many<7, 3>(2);
  edit_many<6, 2>(3);
  edit_many<12, 3>(4);
  edit_many<5, 1>(5);
  edit_many<6, 3>(6);
}

}  // namespace
}  // namespace ewdeck::tools
