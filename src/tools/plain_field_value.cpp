#include "tools/plain_field_value.h"

#include <array>
#include <bit>
#include <cstdint>

namespace ewdeck::tools {

namespace {

// 10^0 .. 10^22 are exact in binary64 (5^22 < 2^53).
constexpr std::array<double, 23> powers_of_ten = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t exact_mantissa = std::uint64_t{1} << 53;
// 10^0 .. 10^10 are exact in binary32 (5^10 < 2^24).
constexpr std::array<float, 11> float_powers_of_ten = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                                       1e6F, 1e7F, 1e8F, 1e9F, 1e10F};
constexpr std::uint64_t exact_float_mantissa = std::uint64_t{1} << 24;

// m / 10^k rounded once to binary32, or false. m and 10^k are exact doubles,
// so their quotient is the exact one rounded to double. Rounding that to
// float gives the float nearest the exact quotient unless it lands on a
// midpoint between two floats: a midpoint is a double, so the exact quotient
// rounds to double on its own side of it or onto it, never past it. On the
// midpoint the side is lost (the tie would be broken to even); that case, and
// only that one, goes to the general conversion. Every quotient here is zero
// or at least 10^-22, far inside the normal floats, where a midpoint is a
// double whose low 29 bits are 1 followed by 28 zeros.
bool quotient(std::uint64_t mantissa, unsigned exponent, bool negative, float& out) noexcept {
  if (mantissa < exact_float_mantissa && exponent < float_powers_of_ten.size()) {
    // Both exact floats: one float division, correctly rounded, and sooner.
    const float magnitude = static_cast<float>(mantissa) / float_powers_of_ten[exponent];
    out = negative ? -magnitude : magnitude;
    return true;
  }
  if (mantissa >= exact_mantissa || exponent >= powers_of_ten.size()) return false;
  const double d = static_cast<double>(mantissa) / powers_of_ten[exponent];
  constexpr std::uint64_t below_float = (std::uint64_t{1} << 29) - 1;
  if ((std::bit_cast<std::uint64_t>(d) & below_float) == std::uint64_t{1} << 28) return false;
  const auto magnitude = static_cast<float>(d);
  out = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool plain_field_value(std::string_view field, unsigned digits, float& out) noexcept {
  std::uint64_t mantissa = 0;
  bool negative = false;
  bool sign = false;
  bool point = false;
  bool any_digit = false;
  unsigned decimals = 0;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (mantissa >= exact_mantissa) return false;
      any_digit = true;
      if (point) ++decimals;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c == '-' || c == '+') {
      if (any_digit || point || sign) return false;
      negative = c == '-';
      sign = true;
    } else if (c != ' ') {
      return false;
    }
  }
  // A field without digits reads as +0 whatever its sign.
  if (!any_digit) return false;
  return quotient(mantissa, point ? decimals : digits, negative, out);
}

}  // namespace ewdeck::tools
