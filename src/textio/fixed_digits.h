// A float's digits in fixed notation, rounded from its exact binary value,
// without the general conversion for the values a deck and journal hold.
#pragma once

#include <charconv>
#include <cstdint>

namespace ewdeck::textio {

// The value times 10^digits, rounded to an integer (ties to even), when one
// exact product gives it: a non-negative finite value at 12 fraction digits
// or fewer whose scaled digits fit 53 bits. False for any other; the digits
// are then the general conversion's.
bool fixed_units(float value, unsigned digits, std::uint64_t& units) noexcept;

// What std::to_chars(first, last, value, std::chars_format::fixed, digits)
// writes, byte for byte, and its result. A non-negative value whose scaled
// digits fit 53 bits, at 12 fraction digits or fewer, is laid out from one
// exact product; any other goes to std::to_chars. The general conversion
// costs several hundred instructions a field, most of a deck's writing.
std::to_chars_result fixed_digits(char* first, char* last, float value, unsigned digits) noexcept;

}  // namespace ewdeck::textio
