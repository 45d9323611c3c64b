#include "textio/plain_record.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewdeck::textio {

namespace {

// The widest fields whose every plain content converts: nine digits always fit
// a 32-bit integer, and 38 digits always stay below the largest float.
constexpr std::uint16_t widest_plain_integer = 9;
constexpr std::uint16_t widest_plain_real = 38;

constexpr std::size_t word_count = PlainRecordCheck::window / 64;
using Columns = std::array<std::uint64_t, word_count>;

// One bit per column, for the four kinds of byte a plain field may hold and
// for everything else.
struct Classes {
  Columns digit{};
  Columns point{};
  Columns sign{};
  Columns other{};  // neither digit, blank, point nor sign
};

void set_bits(Columns& columns, std::size_t first, std::size_t width) noexcept {
  for (std::size_t c = first; c < first + width; ++c) columns[c / 64] |= std::uint64_t{1} << (c % 64);
}

// `width` (at most 64) bits of `columns` from column `first`, lowest column first.
std::uint64_t bits_of(const Columns& columns, std::size_t first, std::size_t width) noexcept {
  const std::size_t word = first / 64;
  const std::size_t shift = first % 64;
  std::uint64_t bits = columns[word] >> shift;
  if (shift != 0 && shift + width > 64 && word + 1 < word_count) bits |= columns[word + 1] << (64 - shift);
  return width == 64 ? bits : bits & ((std::uint64_t{1} << width) - 1);
}

#if defined(__SSE2__)
Classes classify(const char* bytes) noexcept {
  Classes c;
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i point = _mm_set1_epi8('.');
  const __m128i plus = _mm_set1_epi8('+');
  const __m128i minus = _mm_set1_epi8('-');
  for (std::size_t block = 0; block < PlainRecordCheck::window / 16; ++block) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    const __m128i offset = _mm_sub_epi8(v, zero);
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);
    const __m128i is_point = _mm_cmpeq_epi8(v, point);
    const __m128i is_sign = _mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, minus));
    const __m128i is_known =
        _mm_or_si128(_mm_or_si128(is_digit, is_point), _mm_or_si128(is_sign, _mm_cmpeq_epi8(v, blank)));
    const std::size_t word = block / 4;
    const unsigned shift = static_cast<unsigned>(block % 4) * 16;
    auto mask = [](__m128i m) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))}; };
    c.digit[word] |= mask(is_digit) << shift;
    c.point[word] |= mask(is_point) << shift;
    c.sign[word] |= mask(is_sign) << shift;
    c.other[word] |= (mask(is_known) ^ 0xFFFFU) << shift;
  }
  return c;
}
#else
Classes classify(const char* bytes) noexcept {
  Classes c;
  for (std::size_t i = 0; i < PlainRecordCheck::window; ++i) {
    const char b = bytes[i];
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    const std::size_t word = i / 64;
    if (b >= '0' && b <= '9') {
      c.digit[word] |= bit;
    } else if (b == '.') {
      c.point[word] |= bit;
    } else if (b == '+' || b == '-') {
      c.sign[word] |= bit;
    } else if (b != ' ') {
      c.other[word] |= bit;
    }
  }
  return c;
}
#endif

// Columns that exist in a record of `size` characters; the ones beyond read as blanks.
Columns present_columns(std::size_t size) noexcept {
  Columns present{};
  for (std::size_t word = 0; word < word_count; ++word) {
    const std::size_t first = word * 64;
    if (size >= first + 64) {
      present[word] = ~std::uint64_t{0};
    } else if (size > first) {
      present[word] = (std::uint64_t{1} << (size - first)) - 1;
    }
  }
  return present;
}

}  // namespace

PlainRecordCheck::PlainRecordCheck(FieldList fields) noexcept {
  // The same walk as the decode: nX moves the position, codes without a value
  // are ignored, every data code takes its width.
  std::size_t position = 0;
  for (const FieldCode& code : fields) {
    if (code.kind == FieldKind::skip) {
      position += code.width;
      continue;
    }
    if (!code.consumes_value()) continue;
    if (code.kind == FieldKind::text) {
      // A field as wide as its variable has no width here.
      if (code.width == 0) usable_ = false;
      position += code.width;
      continue;
    }
    const bool integer = code.kind == FieldKind::integer;
    const bool range_safe = code.width <= (integer ? widest_plain_integer : widest_plain_real);
    if (!range_safe || position + code.width > window || field_count_ == fields_.size()) {
      usable_ = false;
      position += code.width;
      continue;
    }
    fields_[field_count_++] = NumericField{static_cast<std::uint16_t>(position), code.width, integer};
    set_bits(numeric_columns_, position, code.width);
    position += code.width;
  }
}

bool PlainRecordCheck::is_plain(std::string_view record) const noexcept {
  if (!usable_) return false;
  std::array<char, window> padded;
  padded.fill(' ');
  std::memcpy(padded.data(), record.data(), std::min(record.size(), window));
  return is_plain_in_buffer(std::string_view(padded.data(), std::min(record.size(), window)));
}

bool PlainRecordCheck::is_plain_in_buffer(std::string_view record) const noexcept {
  if (!usable_) return false;
  Classes c = classify(record.data());
  const Columns present = present_columns(record.size());
  std::uint64_t stray = 0;
  for (std::size_t word = 0; word < word_count; ++word) {
    stray |= c.other[word] & numeric_columns_[word] & present[word];
    c.digit[word] &= present[word];
    c.point[word] &= present[word];
    c.sign[word] &= present[word];
  }
  // A comma, a letter, a tab or any other byte in a numeric field.
  if (stray != 0) return false;

  for (std::size_t f = 0; f < field_count_; ++f) {
    const NumericField& field = fields_[f];
    const std::uint64_t points = bits_of(c.point, field.first, field.width);
    const std::uint64_t signs = bits_of(c.sign, field.first, field.width);
    const std::uint64_t digits = bits_of(c.digit, field.first, field.width);
    // A second point, a point in an integer, a second sign (in a real: an
    // exponent sign), or a sign after a digit or a point (an exponent): all
    // left to the exact decode.
    if ((points & (points - 1)) != 0 || (field.integer && points != 0)) return false;
    if ((signs & (signs - 1)) != 0) return false;
    if (signs != 0 && ((digits | points) & (signs - 1)) != 0) return false;
  }
  return true;
}

}  // namespace ewdeck::textio
