#include "textio/fixed_digits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace ewdeck::textio {
namespace {

// A float has 24 significant bits and 5^12 needs 28: their product is exact in
// a double's 53, and the power of two in 10^d only moves the exponent.
constexpr unsigned max_fast_digits = 12;

constexpr std::array<std::uint64_t, max_fast_digits + 1> powers_of_ten = [] {
  std::array<std::uint64_t, max_fast_digits + 1> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// Below 2^53 every integer, and every scaled value's fraction, is exact.
constexpr double exact_integer_limit = 9007199254740992.0;

}  // namespace

bool fixed_units(float value, unsigned digits, std::uint64_t& units) noexcept {
  if (digits > max_fast_digits || !(value >= 0.0f) || std::signbit(value)) return false;
  const std::uint64_t power = powers_of_ten[digits];
  const double scaled = static_cast<double>(value) * static_cast<double>(power);
  if (!(scaled < exact_integer_limit)) return false;
  // Ties to even by hand: the rounding mode of the moment plays no part.
  units = static_cast<std::uint64_t>(scaled);
  const double rest = scaled - static_cast<double>(units);
  if (rest > 0.5 || (rest == 0.5 && (units & 1U) != 0)) ++units;
  return true;
}

std::to_chars_result fixed_digits(char* first, char* last, float value, unsigned digits) noexcept {
  std::uint64_t units = 0;
  if (!fixed_units(value, digits, units)) {
    return std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(digits));
  }

  // The digits from the last one back: the fraction's, the point, the whole part's (at least a 0).
  char text[24];
  char* const text_end = text + sizeof text;
  char* p = text_end;
  for (unsigned i = 0; i < digits; ++i) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  if (digits != 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  const auto length = static_cast<std::size_t>(text_end - p);
  if (static_cast<std::size_t>(last - first) < length) {
    return std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(digits));
  }
  std::copy(p, text_end, first);
  char* const end = first + length;
  return {end, std::errc{}};
}

}  // namespace ewdeck::textio
