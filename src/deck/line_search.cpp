#include "deck/line_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "deck/deck_records.h"
#include "textio/digit_words.h"
#include "textio/field_list.h"
#include "textio/unchanged_pass.h"

namespace ewdeck::deck {

namespace {

consteval std::size_t data_codes(FieldList fields) {
  std::size_t n = 0;
  for (const textio::FieldCode& code : fields) {
    if (code.consumes_value()) ++n;
  }
  return n;
}
static_assert(data_codes(line_list_record) == line_list_variables);

// Fields this short hold an integer mantissa a double carries exactly.
static_assert(wl_place.width <= 15 && code_place.width <= 15);

// Values below the smallest normal float count as zero, whatever the
// floating-point environment does with them.
float flushed(float x) noexcept { return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0F : x; }

constexpr double int32_low = std::numeric_limits<std::int32_t>::min();
constexpr double int32_high = std::numeric_limits<std::int32_t>::max();

std::int64_t truncated_int32(float x) noexcept {
  return static_cast<std::int64_t>(std::clamp(static_cast<double>(std::trunc(x)), int32_low, int32_high));
}

// The doubles nearest to 10^-k: each within a relative 2^-53 of its power.
constexpr std::array<double, 16> inverse_powers_of_ten = {1e-0, 1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                          1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

// The value of a field the layout check has proved plain (blanks, digits, at
// most one point, a sign before them): its digits form an integer below 10^15,
// held exactly in a double, and one multiplication by the nearest double to a
// power of ten rounds it once more, so the result lies within a relative
// 2^-52 (two roundings of 2^-53 each, and a hair more) of the decimal value. A
// multiplication rather than a division: this is on every record's path.
//
// Every column is taken the same way, without a branch on its character: the
// columns of a field hold blanks, signs and digits in places that change from
// record to record, and a branch per column would be mispredicted on most of
// them.
// The digits of a plain field as one integer, and the decimals they stand for:
// the field's value is exactly mantissa * 10^-decimals.
struct PlainDigits {
  std::int64_t mantissa;
  std::size_t decimals;
};

// Every column is taken the same way, without a branch on its character: the
// columns of a field hold blanks, signs and digits in places that change from
// record to record, and a branch per column would be mispredicted on most of
// them. The place is a constant, so that the loop unrolls.
template <FieldPlace place>
PlainDigits plain_digits_at(const char* columns) noexcept {
  std::int64_t mantissa = 0;
  bool negative = false;
  std::size_t point = 0;
  std::size_t decimals = 0;
  for (std::size_t i = 0; i < place.width; ++i) {
    const auto c = static_cast<unsigned char>(columns[i]);
    const unsigned digit = c - unsigned{'0'};
    const std::int64_t scaled = mantissa * 10 + static_cast<std::int64_t>(digit);
    const std::size_t counted = decimals + point;
    mantissa = digit < 10 ? scaled : mantissa;
    decimals = digit < 10 ? counted : decimals;
    point |= c == '.' ? 1 : 0;
    negative |= c == '-';
  }
  return {negative ? -mantissa : mantissa, point != 0 ? decimals : place.digits};
}

template <FieldPlace place>
PlainDigits plain_digits(std::string_view record) noexcept {
  static_assert(place.width < inverse_powers_of_ten.size() && place.digits < inverse_powers_of_ten.size());
  if (record.size() >= place.first + place.width) return plain_digits_at<place>(record.data() + place.first);
  // Columns the record does not reach read as blanks.
  std::array<char, place.width> field;
  field.fill(' ');
  const std::string_view present = field_at(record, place);
  std::copy(present.begin(), present.end(), field.begin());
  return plain_digits_at<place>(field.data());
}

// The same for a field of at most 8 columns, all 8 at once, when its blanks
// all stand before its first other character (as a formatted write leaves
// them); any other field goes the column-by-column way. Within a plain field
// every byte is a blank, a sign, a point or a digit: the digits' values are
// plain_digit_values, and the others are found with the cheaper test of
// equal bytes, whose one false mark (21, 2C, 2F) a plain field cannot hold.
template <FieldPlace place>
PlainDigits plain_digits_at_once(std::string_view record) noexcept {
  static_assert(place.width <= 8);
  // Eight bytes in one load (a copy of fewer would be stored in pieces and
  // read back whole, which the processor cannot forward: a stall per record).
  if (record.size() < place.first + 8) return plain_digits<place>(record);
  using namespace textio::digit_words;
  constexpr unsigned pad = 8 - place.width;
  // Column i of the field in byte pad + i, most significant first; the pad
  // bytes are zero, like leading zeros, and the columns after the field are
  // shifted out.
  const std::uint64_t bytes = text_word(record.data() + place.first) << (8 * pad);
  constexpr std::uint64_t field_bytes = ~first_bytes(pad);
  const std::uint64_t blanks = bytes_nearly_equal(bytes, ' ') & field_bytes;
  const std::uint64_t others = ~blanks & high_bits & field_bytes;
  // A blank after the first other character: the slow way.
  if ((blanks & (0 - others)) != 0) return plain_digits<place>(record);
  std::uint64_t digits = plain_digit_values(bytes);
  const std::uint64_t point = bytes_nearly_equal(bytes, '.');
  std::size_t decimals = place.digits;
  if (point != 0) {
    // The digits before the point move one byte down (less significant) into
    // its place, which holds no digit; the bytes after it are the decimals.
    const std::uint64_t before = (point >> 7) - 1;
    digits = ((digits & before) << 8) | (digits & ~before);
    decimals = static_cast<std::size_t>(__builtin_clzll(point)) / 8;
  }
  const auto value = static_cast<std::int64_t>(eight_digits(digits));
  return {bytes_nearly_equal(bytes, '-') != 0 ? -value : value, decimals};
}

template <FieldPlace place>
double plain_value(std::string_view record) noexcept {
  const PlainDigits digits = plain_digits<place>(record);
  return static_cast<double>(digits.mantissa) * inverse_powers_of_ten[digits.decimals];
}

// The bounds of the cheap test. Let x be the decimal value of a record's field
// and x' = plain_value(x), so |x' - x| <= 2^-51 |x| (with room to spare).
//
// Code: the exact test wants fl(x) == CODE1 (both flushed below the smallest
// normal float m). Rounding to float moves a value by at most 2^-24 of itself,
// and flushing by less than m, so an accepted record has
// |x - CODE1| <= 2^-23 |CODE1| + 2m, and |x' - CODE1| <= 2^-22 |CODE1| + 4m.
// The bound used, 2^-21 |CODE1| + 2^-120 (2^-120 > 4m), leaves room for the
// rounding of the double arithmetic that evaluates it.
//
// Wavelength: the exact test wants |fl(w - o)| <= t, with w = fl(x), o = WLOBS
// and t = WLTOL, each flushed. Each rounding or flush moves a value by at most
// 2^-24 of itself or by m, so an accepted record has
// |x - WLOBS| <= WLTOL + 2^-22 (|WLOBS| + |WLTOL| + |x|) + 4m.
// The bound used, WLTOL + 2^-20 (|WLOBS| + |WLTOL| + |x'|) + 2^-120, is wider
// by more than the errors of x' and of the double arithmetic.
//
// NaN in the measured line makes every comparison false, as in the exact
// test; infinities make the bound infinite and let records through to the
// exact test. The bounds are checked against the exact test in the tests.
constexpr double code_slack = 0x1p-21;
constexpr double wavelength_slack = 0x1p-20;
constexpr double absolute_slack = 0x1p-120;

// The largest integer `width` digits form.
constexpr std::int64_t largest_digits_value(std::size_t width) noexcept {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = 10 * value + 9;
  return value;
}

constexpr unsigned digit_sum(std::int64_t value) noexcept {
  unsigned sum = 0;
  for (std::int64_t rest = value < 0 ? -value : value; rest != 0; rest /= 10) sum += static_cast<unsigned>(rest % 10);
  return sum;
}
static_assert(digit_sum(-92'020) == 13 && digit_sum(largest_digits_value(code_place.width)) < 64);

// The sum of the digits of the code field of a plain record with at least 8
// bytes from the field's first column on, all at once: the values of a plain
// field's digits, added up (at most 54: no byte carries into the next).
std::uint64_t code_digit_sum(std::string_view record) noexcept {
  static_assert(code_place.width <= 8);
  using namespace textio::digit_words;
  constexpr std::uint64_t field_bytes = first_bytes(code_place.width);
  return byte_sum(plain_digit_values(text_word(record.data() + code_place.first)) & field_bytes);
}

// The window on a wavelength's first eight characters (PrefixWindow). Let x
// be a field's decimal value, A = |WLOBS| + |WLTOL|. The exact test takes x
// only when |x - WLOBS| <= WLTOL + 2^-22 (|WLOBS| + |WLTOL| + |x|) + 4m (as for
// the bound above); then |x| (1 - 2^-22) <= A (1 + 2^-22) + 4m, so |x| <= 2A + 1,
// and |x - WLOBS| <= |WLTOL| + 2^-22 (3A + 1) + 4m <= r = |WLTOL| + 2^-20 (A + 1).
// The field's first eight characters give H with x in [H, H + 10) hundredths:
// x may be taken only when H + 10 > 100 (WLOBS - r) and H <= 100 (WLOBS + r).
// The window's ends are those products, computed in double precision (to far
// better than a hundredth below 10^13), then widened by one more hundredth
// each way. A measured line that is not finite, or so far off that no
// eight characters reach it, leaves the window open (NaN matches nothing,
// and the exact test says so).
textio::PlainRecordCheck::PrefixWindow wavelength_hundredths(float WLOBS, float WLTOL) noexcept {
  static_assert(wl_place.width == wl_place.digits + 7, "the point in the wavelength's 7th column");
  const double wlobs = WLOBS;
  const double wltol = std::fabs(static_cast<double>(WLTOL));
  if (!(std::fabs(wlobs) < 1e9 && wltol < 1e9)) return {};
  const double reach = wltol + wavelength_slack * (std::fabs(wlobs) + wltol + 1);
  textio::PlainRecordCheck::PrefixWindow window;
  window.first = static_cast<std::uint16_t>(wl_place.first);
  window.width = static_cast<std::uint16_t>(wl_place.width);
  window.low = static_cast<std::int64_t>(std::floor(100 * (wlobs - reach))) - 11;
  window.high = static_cast<std::int64_t>(std::ceil(100 * (wlobs + reach))) + 1;
  return window;
}

// How a search that took no record ended, as far as the session sees it: the
// stop, the records read and the last of them (ILINE and the variables come
// from these). The unreadable record is kept whole, as its error shows it;
// the last record of a search that found nothing only as a hash, so that
// such a search allocates nothing (it is one of a session's searches too).
struct SearchEnd {
  textio::ScanStop::Kind kind;
  std::int64_t records;
  std::size_t last_record_hash;
  std::string unreadable;
  friend bool operator==(const SearchEnd&, const SearchEnd&) = default;
};

// A pass over a list that kept its size and time throughout; a search that
// took no record (stopped on an unreadable one, or found none: the session's
// line data end there) is believed only when a second pass ends the same way
// (unchanged_pass.h). A record taken is taken at once: confirming it would
// read the list twice on every search that finds its line, the common case.
// A tear can give a match as well (one version's record, at a number or
// ahead of a match that version does not have), but always a record the
// match test accepted, in a list rewritten while it was read.
textio::ScanStop scan_unchanged_list(textio::Units& units, const textio::PlainRecordCheck& layout,
                                     const MatchSieve& sieve, const textio::ScanOptions& options) {
  return textio::unchanged_pass(
      units, line_list_unit, max_passes_per_search,
      [&] { return textio::scan_records(units, line_list_unit, layout, sieve, options); },
      [](const textio::ScanStop& stop) -> std::optional<SearchEnd> {
        if (stop.kind == textio::ScanStop::Kind::taken) return std::nullopt;
        const std::string_view last = stop.record.value_or(std::string_view());
        const bool unreadable = stop.kind == textio::ScanStop::Kind::unreadable;
        return SearchEnd{stop.kind, stop.records, std::hash<std::string_view>{}(last),
                         unreadable ? std::string(last) : std::string()};
      });
}

}  // namespace

std::int32_t species_index(float CODE) noexcept {
  float code = flushed(CODE);
  // A NaN code has no integer part to take; it can never have matched a line
  // (line_matches is false for NaN), so any defined index will do: that of 0.
  if (std::isnan(code)) code = 0.0F;
  const std::int64_t iz = truncated_int32(code);
  // Single precision on purpose: the added 0.1 is what absorbs the binary32
  // error of codes such as 56.01 (held as 56.0099983).
  const float f = (code - static_cast<float>(iz)) * 100.0F + 0.1F;
  const std::int64_t ion = truncated_int32(f) + 1;
  const std::int64_t nelion = 6 * iz - 6 + ion;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(nelion, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool line_matches(float WL, float WLOBS, float WLTOL, float CODE, float CODE1) noexcept {
  const float difference = flushed(flushed(WL) - flushed(WLOBS));
  return std::fabs(difference) <= flushed(WLTOL) && flushed(CODE) == flushed(CODE1);
}

RecordTargets::RecordTargets(RunState& s)
    : targets_{&s.WL,    &s.GFLOG,        &s.CODE,     &s.E,      &s.XJ,     s.LABEL.span(),  &s.EP,
               &s.XJP,   s.LABELP.span(), &s.GAMMAR,   &s.GAMMAS, &s.GAMMAW, s.REF.span(),    &s.NBLO,
               &s.NBUP,  &s.ISO1,         &s.X1,       &s.ISO2,   &s.X2,     s.OTHER1.span(), s.OTHER2.span(),
               &s.LANDE, &s.LANDEG,       &s.ISOSHIFT, &s.ALPHA},
      plain_check_(line_list_record) {}

// The code's bound in the integers of the field's digits. A code field's digits
// D standing for d decimals hold exactly D * 10^-d, and the exact test can take
// it only within 2^-23 |CODE1| + 2m of CODE1 (above), so only for D between
// (CODE1 - r) * 10^d and (CODE1 + r) * 10^d with r = 2^-21 |CODE1| + 2^-120.
// The ends are computed in double precision for twice that reach: their
// rounding errors (a relative 2^-52 or so) are far below r * 10^d, so the
// integers between the computed ends include all those between the exact
// ones, and no more than the bound needs. A field of six columns holds less than 10^6 in
// magnitude, so for CODE1 from 10^7 on (or not a number) the bound is left to
// the double-precision test, which needs no such limit.
MatchSieve::MatchSieve(float WLOBS, float WLTOL, float CODE1) noexcept : WLOBS_(WLOBS), WLTOL_(WLTOL), CODE1_(CODE1) {
  wavelength_window_ = wavelength_hundredths(WLOBS, WLTOL);
  const double code1 = CODE1;
  if (!(std::fabs(code1) < 1e7)) return;
  const double reach = code_slack * std::fabs(code1) + absolute_slack;
  double scale = 1;
  for (DigitWindow& window : code_windows_) {
    window.low = static_cast<std::int64_t>(std::ceil((code1 - 2 * reach) * scale));
    window.high = static_cast<std::int64_t>(std::floor((code1 + 2 * reach) * scale));
    scale *= 10;
  }
  code_by_digits_ = true;

  // The digit sums of the integers a code field's digits can form in the
  // windows: at most `width` digits. A window that narrow holds two or three
  // of them; one holding more than the sums can tell apart lets every sum
  // through.
  const std::int64_t most = largest_digits_value(code_place.width);
  for (const DigitWindow& window : code_windows_) {
    const std::int64_t low = std::max(window.low, -most);
    const std::int64_t high = std::min(window.high, most);
    if (low > high) continue;
    if (high - low >= 64) {
      code_digit_sums_ = ~std::uint64_t{0};
      break;
    }
    for (std::int64_t m = low; m <= high; ++m) code_digit_sums_ |= std::uint64_t{1} << digit_sum(m);
  }
}

bool MatchSieve::may_be_code_digit_sum(std::string_view record) const noexcept {
  return ((code_digit_sums_ >> code_digit_sum(record)) & 1) != 0;
}

textio::PlainRecordCheck::DigitSums MatchSieve::digit_sums() const noexcept {
  if (!code_by_digits_) return {};
  return {static_cast<std::uint16_t>(code_place.first), static_cast<std::uint16_t>(code_place.width), code_digit_sums_};
}

textio::PlainRecordCheck::PrefixWindow MatchSieve::prefix_window() const noexcept { return wavelength_window_; }

bool MatchSieve::may_take(std::string_view record) const noexcept {
  if (code_by_digits_) {
    if (record.size() >= code_place.first + 8 && !may_be_code_digit_sum(record)) return false;
    const PlainDigits code = plain_digits_at_once<code_place>(record);
    const DigitWindow& window = code_windows_[code.decimals];
    if (code.mantissa < window.low || code.mantissa > window.high) return false;
  } else {
    const double code = plain_value<code_place>(record);
    const double code1 = CODE1_;
    if (!(std::fabs(code - code1) <= code_slack * std::fabs(code1) + absolute_slack)) return false;
  }
  const double wl = plain_value<wl_place>(record);
  const double wlobs = WLOBS_;
  const double wltol = WLTOL_;
  return std::fabs(wl - wlobs) <=
         wltol + wavelength_slack * (std::fabs(wlobs) + std::fabs(wltol) + std::fabs(wl)) + absolute_slack;
}

textio::Verdict MatchSieve::judge(std::string_view record) const noexcept {
  RunState scratch;
  const RecordTargets line_list(scratch);
  if (!textio::decode_record(record, line_list_record, line_list.targets())) {
    return textio::Verdict::unreadable;
  }
  return line_matches(scratch.WL, WLOBS_, WLTOL_, scratch.CODE, CODE1_) ? textio::Verdict::take : textio::Verdict::pass;
}

SearchOutcome search_line_list(textio::Units& units, RunState& s, const RecordTargets& line_list) {
  return search_line_list(units, s, line_list, textio::ScanOptions{});
}

SearchOutcome search_line_list(textio::Units& units, RunState& s, const RecordTargets& line_list,
                               const textio::ScanOptions& options) {
  textio::ScanOptions capped = options;
  capped.limit = std::min<std::int64_t>(options.limit, max_records_per_search);
  const MatchSieve sieve(s.WLOBS, s.WLTOL, s.CODE1);
  const textio::ScanStop stop = scan_unchanged_list(units, line_list.plain_check(), sieve, capped);

  // ILINE and the variables end as a record-by-record read leaves them: the
  // number and the fields of the record taken, or one past the records read
  // and the fields of the last one.
  const auto records = static_cast<std::int32_t>(std::min<std::int64_t>(stop.records, max_records_per_search));
  switch (stop.kind) {
    case textio::ScanStop::Kind::taken:
      s.ILINE = records;
      textio::read_fields(units, line_list_unit, *stop.record, line_list_record, line_list.targets());
      return SearchOutcome::found;
    case textio::ScanStop::Kind::unreadable:
      s.ILINE = records;
      // The fields the failed decode does not reach keep the record before's values.
      if (stop.previous) {
        textio::read_fields(units, line_list_unit, *stop.previous, line_list_record, line_list.targets());
      }
      textio::read_fields(units, line_list_unit, *stop.record, line_list_record, line_list.targets());
      units.fail(textio::ErrorNumber::input_conversion, line_list_unit);
    case textio::ScanStop::Kind::end_of_file:
    case textio::ScanStop::Kind::limit:
      break;
  }
  s.ILINE = records + 1;
  if (stop.record) textio::read_fields(units, line_list_unit, *stop.record, line_list_record, line_list.targets());
  return SearchOutcome::exhausted;
}

}  // namespace ewdeck::deck
