// The line list's wavelength field (F11.4) as its writer lays it out:
// blanks, then digits, the point in column 7, four digits after it. Read
// in one 16-byte register where the processor has one: every character
// classified at once and the ten digit places turned into one integer by
// two multiply-adds, some sixty instructions fewer a record than two words
// read apart. The same answers as plain_field_value (which it leaves any
// other layout to) and, where that applies, the record layer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "deck/deck_records.h"
#include "tools/line_list/plain_field_value.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewdeck::tools {

namespace wavelength_field_detail {

constexpr std::size_t width = deck::wl_place.width;
constexpr unsigned digits = deck::wl_place.digits;
constexpr std::size_t whole = width - digits - 1;  // characters before the point
static_assert(width == 11 && digits == 4, "the register's masks are laid out for F11.4");

constexpr unsigned whole_bits = (1U << whole) - 1;
constexpr unsigned decimal_bits = ((1U << digits) - 1) << (whole + 1);

}  // namespace wavelength_field_detail

// The value of `field` (the wavelength's characters) when laid out as its
// writer does; nothing otherwise, `out` then unchanged. `readable` bytes
// can be read from field.data() on: the register's load needs 16.
[[gnu::always_inline]] inline std::optional<bool> written_wavelength(std::string_view field, std::size_t readable,
                                                                     float& out) noexcept {
  using namespace wavelength_field_detail;
#if defined(__SSE2__)
  if (field.size() != width || readable < 16) return std::nullopt;
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data()));
  // A digit is a byte that lies 0-9 above '0' (the others wrap above 9).
  const __m128i above_zero = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_max_epu8(above_zero, _mm_set1_epi8(9)), _mm_set1_epi8(9));
  const auto digit = static_cast<unsigned>(_mm_movemask_epi8(is_digit));
  const auto blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8(' '))));
  // After the point every place a digit; before it every place a blank or
  // a digit, the digits reaching up to the point (so the blanks first).
  const unsigned whole_digits = digit & whole_bits;
  if (field[whole] != '.' || (digit & decimal_bits) != decimal_bits || ((digit | blank) & whole_bits) != whole_bits ||
      ((whole_digits + (whole_digits & (0U - whole_digits))) & whole_bits) != 0) {
    return std::nullopt;
  }
  // The digits' values, blanks and the rest zero, the ten places moved to
  // the register's last ten bytes: the whole part to bytes 6-11 (the mask's
  // -65536 keeps bytes 6 and 7 of its second word), the decimals to 12-15.
  const __m128i values = _mm_and_si128(above_zero, is_digit);
  const __m128i whole_part = _mm_and_si128(_mm_slli_si128(values, 6), _mm_set_epi32(0, -1, -65536, 0));
  const __m128i decimals = _mm_and_si128(_mm_slli_si128(values, 5), _mm_set_epi32(-1, 0, 0, 0));
  const __m128i places = _mm_or_si128(whole_part, decimals);
  // Pairs of places, then pairs of pairs: four groups of four digits.
  const __m128i tens = _mm_set1_epi32(0x0001000A);  // 10 for the first of each pair, 1 for the second
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(places, _mm_setzero_si128()), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(places, _mm_setzero_si128()), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100, 1
  // The first group is places 0-3, always zero.
  const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(fours, 0x55)));
  const auto middle = static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(fours, 0xAA)));
  const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(fours, 0xFF)));
  return plain_field_detail::quotient((high * 10000 + middle) * 10000 + low, digits, false, out);
#else
  (void)field;
  (void)readable;
  (void)out;
  return std::nullopt;
#endif
}

}  // namespace ewdeck::tools
