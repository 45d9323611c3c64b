// The prefilter's first, cheapest look at a wavelength's first eight
// characters: whether they are in the field's usual form (blanks, digits,
// the point in column 7, a digit), told by one mask and one compare, and the
// key its last three digits before the point and its tenth make, taken from
// the characters' low halves without converting them. The key names the
// value's tenths modulo 10,000; a table of one bit a key (8 KiB) says whether
// any row's window holds a value of those tenths, whatever the digits before.
//
// Both read a plain field only (blanks, digits, points and signs): there the
// low five bits of a character tell a blank (0x00) and the point (0x0E) from
// every other, and bit 4 a digit from every other.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "textio/digit_words.h"

namespace ewdeck::tools::prefilter_key {

using textio::digit_words::each_byte;
using textio::digit_words::first_bytes;

// The bits of the eight characters an arrangement fixes, and their values.
struct UsualForm {
  std::uint64_t mask;
  std::uint64_t expected;
};

// The usual form whose first digit before the point is character `first`
// (6: no digit before the point): blanks before it, digits from it to the
// point, the point, a digit.
constexpr UsualForm usual_form(unsigned first) noexcept {
  const std::uint64_t blanks = first_bytes(first);
  const std::uint64_t digits = first_bytes(6) & ~blanks;
  const std::uint64_t point = std::uint64_t{0xFF} << 48;
  const std::uint64_t tenth = std::uint64_t{0xFF} << 56;
  return {
      (blanks & each_byte(0x1F)) | (digits & each_byte(0x10)) | (point & each_byte(0x1F)) | (tenth & each_byte(0x10)),
      (digits & each_byte(0x10)) | (point & each_byte(0x0E)) | (tenth & each_byte(0x10))};
}

inline constexpr std::array<UsualForm, 7> usual_forms = {usual_form(0), usual_form(1), usual_form(2), usual_form(3),
                                                         usual_form(4), usual_form(5), usual_form(6)};

// Whether the characters `x` of a plain field are in the usual form: the
// first digit's place picks the one arrangement they can have.
constexpr bool usual(std::uint64_t x) noexcept {
  const std::uint64_t digits = (x & each_byte(0x10) & first_bytes(6)) | (std::uint64_t{1} << 52);
  const UsualForm& form = usual_forms[static_cast<unsigned>(std::countr_zero(digits)) / 8];
  return (x & form.mask) == form.expected;
}

// Whether the characters `x` of a plain field hold digits in the three
// places before the point, the point in column 7 and a digit after it,
// whatever stands before them: one mask and one compare. Then the key below
// is the value's tenths modulo 10,000 however the record layer reads the
// first three characters (a blank among digits ignored or read as zero, a
// sign before them), since no blank or sign can come between those digits;
// only the value's sign is left open, a '-' before them.
inline constexpr UsualForm about_point = {
    std::uint64_t{0x101F101010} << 24,  // bit 4 of a digit, the point's low five bits
    std::uint64_t{0x100E101010} << 24,  // hundreds, tens, units, point, tenth
};
constexpr bool digits_about_point(std::uint64_t x) noexcept { return (x & about_point.mask) == about_point.expected; }

// For characters in the usual form, or with digits_about_point: the
// hundreds, tens and units digits and the tenth as one 16-bit key (a blank
// reads as zero, as it does before the first digit). One multiplication
// puts the four low halves side by side in the top bits, none of its other
// products reaching them: the units in bits 0-3, the hundreds in 4-7, the
// tenth in 8-11, the tens in 12-15.
constexpr unsigned key(std::uint64_t x) noexcept {
  const std::uint64_t v = x & 0x0F000F0F0F000000ULL;  // hundreds, tens, units, tenth
  return static_cast<unsigned>((v * 0x10000101ULL) >> 48);
}

// The key of a value of `tenths` tenths, as key() reads it from the text.
constexpr unsigned key_of_tenths(std::uint64_t tenths) noexcept {
  const auto digit = [&](unsigned place) { return static_cast<unsigned>(tenths / place % 10); };
  return digit(10) | digit(1000) << 4 | digit(1) << 8 | digit(100) << 12;
}

inline constexpr std::uint64_t keys = std::uint64_t{1} << 16;
inline constexpr std::uint64_t tenths_a_cycle = 10000;  // the tenths after which the keys repeat

}  // namespace ewdeck::tools::prefilter_key
