// The numbers of an extract's fields: a sign, digits with at most one point,
// and an exponent by e, E, d or D, read into binary32 or binary64 and
// rounded once. A field of few digits (all an extract writes) goes the short
// road, one exact product (textio/short_decimal.h); any other, and any the
// short road is not sure of, is rounded from its digits by std::from_chars.
// Both roads give the same value bit for bit.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/short_decimal.h"

namespace ewdeck::tools {

enum class NumberReading : std::uint8_t {
  ok,
  not_a_number,  // not the form above, or more than 40 significant digits
  out_of_range,  // too large for the type
};

// `text` is the field without its blanks and quotes; `shift` is added to its
// decimal exponent (-1 reads Angstrom as nm). Zero is +0 whatever its sign:
// -0.000 is "no value" too.
NumberReading read_extract_float(std::string_view text, std::int64_t shift, float& out) noexcept;
NumberReading read_extract_double(std::string_view text, std::int64_t shift, double& out) noexcept;

// The same, every digit kept as text and rounded by std::from_chars: the road
// the two above take when theirs is not sure, and the one they are held to.
NumberReading read_extract_float_by_text(std::string_view text, std::int64_t shift, float& out) noexcept;
NumberReading read_extract_double_by_text(std::string_view text, std::int64_t shift, double& out) noexcept;

// A field as an extract writes nearly all of them, blanks around
// [-]digits[.digits] of at most 16 characters, read where it stands, in the
// caller's loop: true and what the reading of the unquoted field gives with
// NumberReading::ok, bit for bit; false when the field is of any other form
// or the short road is not sure, with nothing decided (the caller then
// reads it as above).
template <typename Real>
inline bool read_plain_field(std::string_view field, std::int64_t shift, Real& out) noexcept {
  const char* p = field.data();
  const char* end = p + field.size();
  while (p != end && *p == ' ') ++p;
  while (end != p && end[-1] == ' ') --end;
  if (p == end || end - p > 16) return false;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const first = p;
  const char* point = nullptr;
  std::uint64_t digits = 0;  // at most 16 of them
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      digits = digits * 10 + digit;
    } else if (*p == '.' && point == nullptr) {
      point = p;
    } else {
      return false;
    }
  }
  if (end - first == (point == nullptr ? 0 : 1)) return false;  // no digit
  const std::int64_t exponent = (point == nullptr ? 0 : -static_cast<std::int64_t>(end - point - 1)) + shift;
  Real value = 0;
  bool sure = false;
  if constexpr (sizeof(Real) == sizeof(float)) {
    sure = textio::short_decimal_to_binary32(negative, digits, exponent, value);
  } else {
    sure = textio::short_decimal_to_binary64(negative, digits, exponent, value);
  }
  if (!sure) return false;
  // At most 10^16 times 10^22: always finite; zero is +0, as the reading makes it.
  out = value == Real{0} ? Real{0} : value;
  return true;
}

}  // namespace ewdeck::tools
