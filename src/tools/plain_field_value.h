// The value of a numeric field that the layout check has proved plain
// (blanks, digits, at most one point, a sign before them), without the general
// conversion when a shortcut is exact: a mantissa below 2^24 and at most ten
// decimals are both exact floats, and one IEEE division of them is the
// correctly rounded quotient, the value the general conversion gives too.
// Anything else is left to the general conversion.
#pragma once

#include <string_view>

namespace ewdeck::tools {

// False when the shortcut does not apply; `out` is then unchanged.
bool plain_field_value(std::string_view field, unsigned digits, float& out) noexcept;

}  // namespace ewdeck::tools
