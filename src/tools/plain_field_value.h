// The value of a numeric field that the layout check has proved plain
// (blanks, digits, at most one point, a sign before them), without the general
// conversion when a shortcut is exact: the digits as an integer below 2^53
// (an exact double) times the reciprocal of the power of ten of the decimals,
// rounded to float, is the value the general conversion gives unless the
// product lies next to a midpoint between two floats; there an exact division
// decides, and a quotient on the midpoint itself is left to the general
// conversion. So is anything else.
#pragma once

#include <string_view>

namespace ewdeck::tools {

// False when the shortcut does not apply; `out` is then unchanged.
bool plain_field_value(std::string_view field, unsigned digits, float& out) noexcept;

}  // namespace ewdeck::tools
