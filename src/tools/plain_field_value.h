// The value of a numeric field that the layout check has proved plain
// (blanks, digits, at most one point, a sign before them), without the general
// conversion when a shortcut is exact: the digits as an integer below 2^53 and
// the power of ten of the decimals, both exact doubles, divided once (for an
// integer below 2^24 and at most ten decimals, both exact floats, in float).
// One IEEE division is the correctly rounded quotient; its rounding to float
// is the value the general conversion gives, except on a midpoint between two
// floats, which is left to it. So is anything else.
#pragma once

#include <string_view>

namespace ewdeck::tools {

// False when the shortcut does not apply; `out` is then unchanged.
bool plain_field_value(std::string_view field, unsigned digits, float& out) noexcept;

}  // namespace ewdeck::tools
