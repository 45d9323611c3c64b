#include "deck/line_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck/deck_records.h"
#include "textio/field_list.h"

namespace ewdeck::deck {

namespace {

// Values below the smallest normal float count as zero, whatever the
// floating-point environment does with them.
float flushed(float x) noexcept { return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0F : x; }

constexpr double int32_low = std::numeric_limits<std::int32_t>::min();
constexpr double int32_high = std::numeric_limits<std::int32_t>::max();

std::int64_t truncated_int32(float x) noexcept {
  return static_cast<std::int64_t>(std::clamp(static_cast<double>(std::trunc(x)), int32_low, int32_high));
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
               &s.LANDE, &s.LANDEG,       &s.ISOSHIFT, &s.ALPHA} {}

SearchOutcome search_line_list(textio::Units& units, RunState& s, const LineListTargets& line_list) {
  for (s.ILINE = 1; s.ILINE <= max_records_per_search; ++s.ILINE) {
    if (textio::read_record(units, line_list_unit, line_list_record, line_list.targets(),
                            textio::AtEndOfFile::report) == textio::ReadOutcome::end_of_file) {
      return SearchOutcome::exhausted;
    }
    if (line_matches(s.WL, s.WLOBS, s.WLTOL, s.CODE, s.CODE1)) return SearchOutcome::found;
  }
  return SearchOutcome::exhausted;
}

}  // namespace ewdeck::deck
