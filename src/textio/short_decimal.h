// A decimal of few digits to binary64 or binary32 without text: the digits as
// one integer and a small power of ten. When the integer and the power are
// both exact doubles, one IEEE multiplication or division rounds the true
// value once, correctly; that is the whole fast road, and it answers only
// when it is sure. Anything else (more digits, a larger exponent, a binary32
// that could be rounded twice) is left to the caller's general conversion,
// which rounds by std::from_chars (real_conversion.h).
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>

namespace ewdeck::textio {

// One rounding per operation needs operations carried out in their own type.
static_assert(FLT_EVAL_METHOD == 0, "the short decimal road needs floating point evaluated in its own type");

namespace short_decimal_detail {

// 10^0 .. 10^22, every one exact in binary64 (5^22 < 2^53).
inline constexpr std::array<double, 23> powers_of_ten = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline constexpr std::uint64_t exact_integers = std::uint64_t{1} << 53;

}  // namespace short_decimal_detail

// value = (negative ? -1 : 1) * digits * 10^exponent10 rounded to the nearest
// binary64, ties to even: true when this road decides it (digits at most
// 2^53, |exponent10| at most 22), false when the caller must convert.
// Zero keeps its sign, as the general conversion gives it.
inline bool short_decimal_to_binary64(bool negative, std::uint64_t digits, std::int64_t exponent10,
                                      double& out) noexcept {
  using namespace short_decimal_detail;
  if (digits > exact_integers || exponent10 < -22 || exponent10 > 22) return false;
  const double whole = static_cast<double>(digits);  // exact: at most 2^53
  const double scale = powers_of_ten[static_cast<std::size_t>(exponent10 < 0 ? -exponent10 : exponent10)];
  const double value = exponent10 < 0 ? whole / scale : whole * scale;
  out = negative ? -value : value;
  return true;
}

// The same to binary32. The binary64 above is rounded once; rounding it again
// to binary32 gives the correctly rounded binary32 unless the binary64 is
// itself halfway between two binary32 values (then the true value may lie on
// either side): only then, false. The magnitudes here (1e-22 to 9.1e37) are
// all normal binary32 values, where the halfway point is the binary64 whose
// 29 dropped bits are 1 followed by zeros.
inline bool short_decimal_to_binary32(bool negative, std::uint64_t digits, std::int64_t exponent10,
                                      float& out) noexcept {
  double wide = 0;
  if (!short_decimal_to_binary64(negative, digits, exponent10, wide)) return false;
  constexpr std::uint64_t dropped = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t halfway = std::uint64_t{1} << 28;
  if (digits != 0 && (std::bit_cast<std::uint64_t>(wide) & dropped) == halfway) return false;
  out = static_cast<float>(wide);
  return true;
}

}  // namespace ewdeck::textio
