#include "textio/fixed_digits.h"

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

std::to_chars_result fixed_digits(char* first, char* last, float value, unsigned digits) noexcept {
  if (digits > max_fast_digits || !(value >= 0.0f) || std::signbit(value)) {
    return std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(digits));
  }
  const std::uint64_t power = powers_of_ten[digits];
  const double scaled = static_cast<double>(value) * static_cast<double>(power);
  if (!(scaled < exact_integer_limit)) {
    return std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(digits));
  }
  // Ties to even by hand: the rounding mode of the moment plays no part.
  std::uint64_t units = static_cast<std::uint64_t>(scaled);
  const double rest = scaled - static_cast<double>(units);
  if (rest > 0.5 || (rest == 0.5 && (units & 1U) != 0)) ++units;

  const std::uint64_t whole = units / power;
  std::uint64_t fraction = units % power;
  char whole_text[20] = {};
  const std::to_chars_result whole_end = std::to_chars(whole_text, whole_text + sizeof whole_text, whole);
  const auto whole_length = static_cast<std::size_t>(whole_end.ptr - whole_text);
  const std::size_t length = whole_length + (digits == 0 ? 0 : 1 + std::size_t{digits});
  if (static_cast<std::size_t>(last - first) < length) {
    return std::to_chars(first, last, value, std::chars_format::fixed, static_cast<int>(digits));
  }
  for (std::size_t i = 0; i < whole_length; ++i) first[i] = whole_text[i];
  char* const end = first + length;
  if (digits != 0) {
    first[whole_length] = '.';
    for (char* p = end; p != first + whole_length + 1;) {
      *--p = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
  }
  return {end, std::errc{}};
}

}  // namespace ewdeck::textio
