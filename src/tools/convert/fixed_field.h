// F editing of one field whose width and digits are known where it is
// edited: what textio::edit_fixed writes, laid out straight into the field
// from its last column back, with the divisions by constants the compiler
// turns into products. A converted line's six or so real fields were a fifth
// of convert's instructions through the general editor. A value that does
// not fit its field, or whose scaled digits do not fit 53 bits, is left to
// edit_fixed itself.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "textio/output_editing.h"

namespace ewdeck::tools {

template <unsigned width, unsigned digits>
bool edit_fixed_field(float value, char* out) noexcept {
  static_assert(digits <= 12 && digits + 1 < width, "a field of the list's layout: room for a digit and the point");
  constexpr double scale = [] {
    double s = 1;
    for (unsigned i = 0; i < digits; ++i) s *= 10;
    return s;
  }();
  // The value times 10^digits rounded, ties to even, as fixed_units rounds it:
  // one exact product (a binary32 times a power of ten below 10^13 fits 53 bits).
  const double scaled = static_cast<double>(std::fabs(value)) * scale;
  if (!(scaled < 9'007'199'254'740'992.0)) return textio::edit_fixed(value, width, digits, out);
  auto units = static_cast<std::uint64_t>(scaled);
  const double rest = scaled - static_cast<double>(units);
  if (rest > 0.5 || (rest == 0.5 && (units & 1U) != 0)) ++units;

  // Blanks first, as one store of the field's width; the digits go over them.
  constexpr std::array<char, width> blanks = [] {
    std::array<char, width> b{};
    b.fill(' ');
    return b;
  }();
  std::memcpy(out, blanks.data(), width);
  char* p = out + width;
  for (unsigned i = 0; i < digits; ++i) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  *--p = '.';
  do {
    if (p == out) return textio::edit_fixed(value, width, digits, out);
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (std::signbit(value) && value != 0.0F) {  // a zero of either sign has no "-"
    if (p == out) return textio::edit_fixed(value, width, digits, out);
    *--p = '-';
  }
  return true;
}

}  // namespace ewdeck::tools
