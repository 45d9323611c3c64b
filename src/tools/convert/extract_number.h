// The numbers of an extract's fields: a sign, digits with at most one point,
// and an exponent by e, E, d or D, read into binary32 or binary64 and
// rounded once. A field of few digits (all an extract writes) goes the short
// road, one exact product (textio/short_decimal.h); any other, and any the
// short road is not sure of, is rounded from its digits by std::from_chars.
// Both roads give the same value bit for bit.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace ewdeck::tools
