// Passing over the records of a list whose wavelength no row of a table can
// match, from the wavelength's characters, without converting them.
//
// A plain wavelength field written as most lists write it (F11.4: blanks,
// then digits, the point in column 7, a digit after it) holds a number whose
// first eight characters give it to within a tenth: with I the digits before
// the point and d the first one after it, the value lies in [I + d/10,
// I + (d+1)/10). Those eight characters are read as one word. A record whose
// interval, widened past any rounding to single precision, meets no row's
// window cannot match any row; every other record (another layout, a sign,
// a blank between digits, a short record) is left to the exact test.
//
// The answer depends only on the tenths the characters give, so it is worked
// out once for every tenth the table's windows span (one bit each, for a span
// of up to about 100,000 in the table's unit) and looked up; a tenth outside
// that span, or a span too wide, is answered from the windows themselves.
// Before any of that, most records are passed over on a key of the field's
// last digits alone (wavelength_prefilter_key.h), read without converting
// them: in a list out of wavelength order no answer can be kept from one
// record to the next, and the conversion would be paid for nearly every one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/line_list/wavelength_text.h"
#include "tools/table/measured_line.h"
#include "tools/table/wavelength_prefilter_key.h"

namespace ewdeck::tools {

// The tenths the first eight characters `x` of a plain field give, when they
// are written as wavelength_text::usual() asks; otherwise a value no tenth
// takes (every bit set). The same answer as usual() then hundredths() / 10,
// in fewer steps: in a plain field only the digits have bit 4 set, and a
// blank alone of the others has a low half of zero, so the low halves are
// the digits' values with blanks read as zeros, and the digits are the test.
constexpr std::uint64_t no_tenths = ~std::uint64_t{0};
constexpr std::uint64_t plain_tenths(std::uint64_t x) noexcept {
  namespace words = textio::digit_words;
  const std::uint64_t values = x & words::low_nibbles;
  const std::uint64_t digits = ((x >> 4) & words::each_byte(1) & wavelength_text::integer_bytes) * 0xFF;
  // The point in column 7, a digit after it, only blanks before the digits
  // and the digits running up to the point.
  const bool usual = ((x >> 48) & 0x10FF) == 0x102E && (values & ~digits & wavelength_text::integer_bytes) == 0 &&
                     ((digits + (digits & (~digits + 1))) & ~(std::uint64_t{1} << 48)) == 0;
  if (!usual) return no_tenths;
  // A zero before the integer digits, the tenth after them: eight digits.
  return words::eight_digits(((values & wavelength_text::integer_bytes) << 8) | ((values >> 56) << 56));
}

class WavelengthPrefilter {
 public:
  explicit WavelengthPrefilter(const std::vector<MeasuredLine>& rows);

  // For a record the layout check proved plain: true only when no row can
  // match its wavelength. Reads the record's first eight characters.
  bool cannot_match(std::string_view record) const noexcept {
    if (record.size() < shortest_) return false;
    const std::uint64_t x = wavelength_text::first_eight(record.data());
    return cannot_match_text(x) || (!may_meet_hundredths_.empty() && cannot_match_hundredths(record, x));
  }

  // The answer for the last eight characters asked about: in a list in
  // wavelength order some dozens of records in a row begin alike, and the
  // answer depends on those characters alone.
  struct Recent {
    std::uint64_t text = 0;  // no plain field begins with eight zero bytes
    bool cannot_match = false;
  };
  // The same as cannot_match(record), through `recent`.
  bool cannot_match(std::string_view record, Recent& recent) const noexcept {
    if (record.size() < shortest_) return false;
    const std::uint64_t x = wavelength_text::first_eight(record.data());
    if (x != recent.text) recent = Recent{x, cannot_match_text(x)};
    return recent.cannot_match || (!may_meet_hundredths_.empty() && cannot_match_hundredths(record, x));
  }

 private:
  // For the first eight characters `x` of a field. Written here so that the
  // pass's loop keeps the span's bounds in registers rather than calling out
  // for every record.
  bool cannot_match_text(std::uint64_t x) const noexcept {
    // Most fields are read by the first test alone (digits_about_point,
    // when every window lies above zero: a sign then is harmless, as no
    // negative value can match); the usual form says there is no sign.
    if ((x & prefilter_key::about_point.mask) == about_point_ || prefilter_key::usual(x)) [[likely]] {
      const unsigned key = prefilter_key::key(x);
      if ((key_may_meet_[key / 64] >> (key % 64) & 1) == 0) return true;
    }
    const std::uint64_t tenths = plain_tenths(x);
    const std::uint64_t i = tenths - first_tenth_;  // below the first tenth: wraps past the last
    if (i < tenths_) [[likely]]
      return (may_meet_[i / 64] >> (i % 64) & 1) == 0;
    return tenths != no_tenths && cannot_match_tenths(tenths);
  }
  // For a record whose tenth may meet a window: true when its hundredth
  // cannot, the field in the usual form with a digit after the tenth.
  bool cannot_match_hundredths(std::string_view record, std::uint64_t x) const noexcept;
  // Outside the span of the bits: from the windows themselves.
  bool cannot_match_tenths(std::uint64_t tenths) const noexcept;
  // The values a wavelength whose characters give `steps` tenths (per_unit
  // 10) or hundredths (100) may have.
  static std::pair<double, double> values_of(std::uint64_t steps, unsigned per_unit) noexcept;
  // Sets the bit of every step of `bits` (`count` of them, 1 / per_unit
  // each, from step `first`) whose values may meet a window: each window's
  // run of them at once.
  void mark_runs(std::vector<std::uint64_t>& bits, std::uint64_t first, std::uint64_t count,
                 unsigned per_unit) const noexcept;
  // Sets the bit of every key a value in a window may have.
  void mark_keys() noexcept;
  // Whether values from `values_of` may meet a window, the search starting at
  // window `from` (no earlier one ends at or after their start).
  bool may_meet(std::pair<double, double> values, std::size_t& from) const noexcept;

  std::vector<std::pair<double, double>> reach_;  // merged windows, in order
  bool every_wavelength_ = false;                 // a row of infinite wavelength or tolerance
  // The shortest record whose field is read: every one that holds it, none
  // when a row matches every wavelength.
  std::size_t shortest_ = 11;
  // prefilter_key::about_point.expected when every window lies above zero;
  // else a value no field gives (a bit outside the mask).
  std::uint64_t about_point_ = ~std::uint64_t{0};
  std::uint64_t first_tenth_ = 0;                   // the tenths the bits stand for, from the first
  std::uint64_t tenths_ = 0;                        // ... and how many
  std::vector<std::uint64_t> may_meet_;             // one bit a tenth: may_meet()
  std::vector<std::uint64_t> may_meet_hundredths_;  // one bit a hundredth of the same span, or none
  // One bit a key: whether a value of those tenths modulo 10,000 may meet a
  // window, whatever its digits before the hundreds.
  std::array<std::uint64_t, prefilter_key::keys / 64> key_may_meet_{};
};

}  // namespace ewdeck::tools
