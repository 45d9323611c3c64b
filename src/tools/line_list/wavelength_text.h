// The wavelength field as most lists write it (F11.4): blanks, then digits,
// the point in column 7, digits after it. Its characters are read as words
// rather than one by one: the tests below are a few instructions for the
// whole field, where a test per character costs a branch per character.
#pragma once

#include <bit>
#include <cstdint>

#include "textio/digit_words.h"

namespace ewdeck::tools::wavelength_text {

using textio::digit_words::at_least;
using textio::digit_words::each_byte;
using textio::digit_words::high_bits;
constexpr std::uint64_t integer_bytes = textio::digit_words::first_bytes(6);  // the six characters before the point

// The field's first eight characters, as a word in text order (the first in
// the lowest byte).
constexpr std::uint64_t first_eight(const char* field) noexcept { return textio::digit_words::text_word(field); }

// Whether the first eight characters of a plain field (only blanks, digits,
// points and signs, all ASCII) are blanks, then
// digits, then the point in column 7 and a digit. A plain field holds
// nothing else before its point but a sign, which is refused here, as is a
// blank after a digit (the record layer ignores it, which would move the
// digits).
constexpr bool usual(std::uint64_t x) noexcept {
  const auto point = static_cast<std::uint8_t>(x >> 48);
  const auto tenths = static_cast<std::uint8_t>(x >> 56);
  if (point != '.' || tenths < '0' || tenths > '9') return false;
  const std::uint64_t digits = at_least(x, '0') & ~at_least(x, '9' + 1) & integer_bytes;
  const std::uint64_t blanks = ~at_least(x, ' ' + 1) & high_bits & integer_bytes;
  if ((digits | blanks) != (high_bits & integer_bytes)) return false;
  const int first_digit = digits == 0 ? 6 : std::countr_zero(digits) / 8;
  return digits == (high_bits & integer_bytes & (~std::uint64_t{0} << (8 * first_digit)));
}

// For a usual field: the digits before the point, the tenth and `next` (the
// character after the tenth, a digit, or '0' for none) as one number, blanks
// read as zeros: the value in hundredths, to the hundredth.
constexpr std::uint64_t hundredths(std::uint64_t x, char next) noexcept {
  const std::uint64_t blanks_as_zeros = x | (each_byte(0x10) & integer_bytes);
  const std::uint64_t text =
      (blanks_as_zeros & integer_bytes) | ((x >> 56) << 48) | (std::uint64_t{static_cast<unsigned char>(next)} << 56);
  return textio::digit_words::eight_digits(text - each_byte('0'));
}

}  // namespace ewdeck::tools::wavelength_text
