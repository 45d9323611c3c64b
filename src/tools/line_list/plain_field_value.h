// The value of a numeric field that the layout check has proved plain
// (blanks, digits, at most one point, a sign before them), without the general
// conversion when a shortcut is exact: the digits as an integer below 2^53
// (an exact double) times the reciprocal of the power of ten of the decimals,
// rounded to float, is the value the general conversion gives unless the
// product lies next to a midpoint between two floats; there an exact division
// decides, and a quotient on the midpoint itself is left to the general
// conversion. So is anything else.
//
// Inline, to the last helper: a caller that knows the field's width and
// decimals when it is compiled gets the masks worked out then (the line
// list's wavelength, once a record: about 60 instructions fewer a record).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "textio/digit_words.h"

namespace ewdeck::tools {

namespace plain_field_detail {

// 10^0 .. 10^22 are exact in binary64 (5^22 < 2^53); their reciprocals are
// not, but each is within half a unit in its last place.
constexpr std::array<double, 23> powers_of_ten = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::array<double, 23> reciprocals = [] {
  std::array<double, 23> r{};
  for (std::size_t k = 0; k < r.size(); ++k) r[k] = 1.0 / powers_of_ten[k];
  return r;
}();
constexpr std::uint64_t exact_mantissa = std::uint64_t{1} << 53;
constexpr std::uint64_t below_float = (std::uint64_t{1} << 29) - 1;  // the bits of a double a float lacks
constexpr std::uint64_t midpoint = std::uint64_t{1} << 28;           // those bits of a midpoint between floats
constexpr std::uint64_t near_midpoint = 8;                           // units of a double

// m / 10^k rounded once to binary32, or false. m is an exact double. The
// product of m and the rounded reciprocal of 10^k, rounded, lies within two
// units in its last place of the exact quotient (two roundings of at most
// half a unit each). Rounding it to float gives the float nearest the exact
// quotient unless a midpoint between two floats lies that near: only there
// can the two fall on different sides, a midpoint being a double. Next to a
// midpoint the quotient is taken again by division, which rounds it
// correctly to double, so that it falls on its own side of the midpoint or
// onto it; onto it the side is lost (the tie would be broken to even), and
// that case, and only that one, goes to the general conversion. Every
// quotient here is zero or at least 10^-22, far inside the normal floats,
// where a midpoint is a double whose low 29 bits are 1 followed by 28 zeros.
inline bool quotient(std::uint64_t mantissa, unsigned exponent, bool negative, float& out) noexcept {
  if (mantissa >= exact_mantissa || exponent >= powers_of_ten.size()) return false;
  // A multiplication, not a division: it is what a record waits on.
  double d = static_cast<double>(mantissa) * reciprocals[exponent];
  if (((std::bit_cast<std::uint64_t>(d) & below_float) - (midpoint - near_midpoint)) <= 2 * near_midpoint) {
    d = static_cast<double>(mantissa) / powers_of_ten[exponent];
    if ((std::bit_cast<std::uint64_t>(d) & below_float) == midpoint) return false;
  }
  const auto magnitude = static_cast<float>(d);
  out = negative ? -magnitude : magnitude;
  return true;
}

using textio::digit_words::bytes_equal;
using textio::digit_words::digit_bytes;
using textio::digit_words::eight_digits;
using textio::digit_words::high_bits;
using textio::digit_words::low_nibbles;

constexpr std::array<std::uint64_t, 9> integer_powers_of_ten = {1,      10,      100,      1000,     10000,
                                                                100000, 1000000, 10000000, 100000000};

// The layout a writer of the field's code gives it: the point where the
// code's digits put it, digits after it, blanks then digits before it
// (`whole` characters, at most 8). Read in two loads and a few operations,
// where a reading character by character waits on each one; nothing when
// the field is laid out otherwise.
[[gnu::always_inline]] inline std::optional<bool> written_layout_value(std::string_view field, unsigned digits,
                                                                       float& out) noexcept {
  const std::size_t size = field.size();
  if (size < 8 || digits < 1 || digits > 8) return std::nullopt;
  const std::size_t whole = size - digits - 1;  // wraps round when the decimals fill the field
  if (whole < 1 || whole > 8 || field[whole] != '.') return std::nullopt;
  // The whole part at the bottom of one word, the decimals at the top of another.
  const std::uint64_t before = textio::digit_words::text_word(field.data());
  const std::uint64_t after = textio::digit_words::text_word(field.data() + size - 8);
  const std::uint64_t whole_bytes = textio::digit_words::first_bytes(static_cast<unsigned>(whole));
  const std::uint64_t decimal_bytes = ~((std::uint64_t{1} << (8 * (8 - digits))) - 1);
  const std::uint64_t whole_digits = digit_bytes(before) & whole_bytes;
  const std::uint64_t digit_mask = (whole_digits >> 7) * 0xFF;
  // Before the point every byte a blank or a digit, the blanks first; after
  // it every byte a digit.
  if (((whole_digits | bytes_equal(before, ' ')) & whole_bytes) != (whole_bytes & high_bits) ||
      ((digit_mask + (digit_mask & (0 - digit_mask))) & whole_bytes) != 0 ||
      (digit_bytes(after) & decimal_bytes) != (decimal_bytes & high_bits)) {
    return std::nullopt;
  }
  const std::uint64_t mantissa =
      eight_digits(((before & digit_mask) << (8 * (8 - whole))) & low_nibbles) * integer_powers_of_ten[digits] +
      eight_digits(after & decimal_bytes & low_nibbles);
  return quotient(mantissa, digits, false, out);
}

}  // namespace plain_field_detail

// False when the shortcut does not apply; `out` is then unchanged.
[[gnu::always_inline]] inline bool plain_field_value(std::string_view field, unsigned digits, float& out) noexcept {
  using namespace plain_field_detail;
  if (const std::optional<bool> done = written_layout_value(field, digits, out)) return *done;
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
