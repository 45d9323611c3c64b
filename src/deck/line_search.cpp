#include "deck/line_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck/deck_records.h"
#include "textio/field_list.h"
#include "textio/file_stamp.h"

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

constexpr std::array<double, 16> powers_of_ten = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of a field the layout check has proved plain (blanks, digits, at
// most one point, a sign before them): its digits form an integer below 10^15,
// held exactly in a double, and one division by an exact power of ten rounds
// it once, so the result lies within a relative 2^-53 of the decimal value.
double plain_value(std::string_view record, const FieldPlace& place) noexcept {
  const std::string_view field = field_at(record, place);
  std::uint64_t mantissa = 0;
  bool negative = false;
  bool point = false;
  std::size_t decimals = 0;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++decimals;
    } else if (c == '.') {
      point = true;
    } else if (c == '-') {
      negative = true;
    }
  }
  const double magnitude = static_cast<double>(mantissa) / powers_of_ten[point ? decimals : place.digits];
  return negative ? -magnitude : magnitude;
}

// The bounds of the cheap test. Let x be the decimal value of a record's field
// and x' = plain_value(x), so |x' - x| <= 2^-53 |x|.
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

// A pass whose list kept its size and modification time throughout. A list
// that is no regular file cannot be read twice, nor changed by a writer of
// the kind this guards against.
textio::ScanStop scan_unchanged_list(textio::Units& units, const textio::PlainRecordCheck& layout,
                                     const LineListSieve& sieve, const textio::ScanOptions& options) {
  const textio::UnitState& list = *units.find(line_list_unit);
  if (!list.regular) return textio::scan_records(units, line_list_unit, layout, sieve, options);
  const textio::UnitMark start = units.mark(line_list_unit);
  for (int pass = 1;; ++pass) {
    if (const std::optional<textio::FileStamp> before = textio::settled_file_stamp(list.fd)) {
      const textio::ScanStop stop = textio::scan_records(units, line_list_unit, layout, sieve, options);
      if (before == textio::file_stamp(list.fd)) return stop;
    }
    if (pass == max_passes_per_search) units.fail(textio::ErrorNumber::line_list_changed, line_list_unit);
    units.return_to(line_list_unit, start);
  }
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

LineListTargets::LineListTargets(RunState& s)
    : targets_{&s.WL,    &s.GFLOG,        &s.CODE,     &s.E,      &s.XJ,     s.LABEL.span(),  &s.EP,
               &s.XJP,   s.LABELP.span(), &s.GAMMAR,   &s.GAMMAS, &s.GAMMAW, s.REF.span(),    &s.NBLO,
               &s.NBUP,  &s.ISO1,         &s.X1,       &s.ISO2,   &s.X2,     s.OTHER1.span(), s.OTHER2.span(),
               &s.LANDE, &s.LANDEG,       &s.ISOSHIFT, &s.ALPHA},
      plain_check_(line_list_record) {}

bool LineListSieve::may_take(std::string_view record) const noexcept {
  const double code = plain_value(record, code_place);
  const double code1 = CODE1_;
  if (!(std::fabs(code - code1) <= code_slack * std::fabs(code1) + absolute_slack)) return false;
  const double wl = plain_value(record, wl_place);
  const double wlobs = WLOBS_;
  const double wltol = WLTOL_;
  return std::fabs(wl - wlobs) <=
         wltol + wavelength_slack * (std::fabs(wlobs) + std::fabs(wltol) + std::fabs(wl)) + absolute_slack;
}

textio::Verdict LineListSieve::judge(std::string_view record) const noexcept {
  RunState scratch;
  const LineListTargets line_list(scratch);
  if (textio::decode_record(record, line_list_record, line_list.targets()) != textio::DecodeStatus::ok) {
    return textio::Verdict::unreadable;
  }
  return line_matches(scratch.WL, WLOBS_, WLTOL_, scratch.CODE, CODE1_) ? textio::Verdict::take : textio::Verdict::pass;
}

SearchOutcome search_line_list(textio::Units& units, RunState& s, const LineListTargets& line_list) {
  return search_line_list(units, s, line_list, textio::ScanOptions{});
}

SearchOutcome search_line_list(textio::Units& units, RunState& s, const LineListTargets& line_list,
                               const textio::ScanOptions& options) {
  textio::ScanOptions capped = options;
  capped.limit = std::min<std::int64_t>(options.limit, max_records_per_search);
  const LineListSieve sieve(s.WLOBS, s.WLTOL, s.CODE1);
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
