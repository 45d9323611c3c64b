// Which records find still has use for, told by their wavelength's first
// characters in the pass over the bytes (PlainRecordCheck::PrefixWindow):
// those the measured line's window may hold and, until the first match, those
// nearer to the line than the nearest records of its code kept so far. In a
// list out of wavelength order the nearest are soon near, and nearly every
// record of the code is then passed over with the records of other codes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "textio/plain_record.h"

namespace ewdeck::tools {

// The window of `match` (the measured line's, which bounds the wavelength
// field) widened to every wavelength from `below` to `above`, the nearest
// kept on each side of the line; no bound on a side without one. A record's
// wavelength lies within [H, H + 10) hundredths of its prefix H; the margin
// is wider than any rounding of the conversion to single precision. Open
// when `match` bounds nothing.
inline textio::PlainRecordCheck::PrefixWindow nearer_window(const textio::PlainRecordCheck::PrefixWindow& match,
                                                            std::optional<float> below, std::optional<float> above) {
  if (match.width == 0) return {};
  // Values this far off give no prefix of eight characters at all.
  constexpr double beyond = 1e9;
  constexpr double slack = 1e-6;
  textio::PlainRecordCheck::PrefixWindow window = match;
  if (!below || !(std::fabs(static_cast<double>(*below)) < beyond)) {
    window.low = std::numeric_limits<std::int64_t>::min();
  } else {
    const double b = *below;
    const auto low = static_cast<std::int64_t>(std::floor(100 * (b - slack * (std::fabs(b) + 1)))) - 11;
    window.low = std::min(window.low, low);
  }
  if (!above || !(std::fabs(static_cast<double>(*above)) < beyond)) {
    window.high = std::numeric_limits<std::int64_t>::max();
  } else {
    const double a = *above;
    const auto high = static_cast<std::int64_t>(std::ceil(100 * (a + slack * (std::fabs(a) + 1)))) + 1;
    window.high = std::max(window.high, high);
  }
  return window;
}

// The greatest wavelength, in units of the last decimal of the field `match`
// bounds (as PlainRecordCheck::CodeTexts reads it), of a record that is surely
// below the line (at most `WLOBS` once converted to single precision) and
// outside the window: one the line's code makes of use only as the nearest
// below. Negative when there is none.
inline std::int64_t below_line_units(const textio::PlainRecordCheck::PrefixWindow& match, float WLOBS) {
  if (match.width < 9 || match.width > 15) return -1;
  const double b = WLOBS;
  if (!(b > 0.0 && b < 1e6)) return -1;
  // Any value below the line converts to at most the line, itself a float;
  // the slack is wider than the rounding of the product in double precision.
  constexpr double slack = 1e-7;
  double scale = 1.0;
  for (int k = 7; k < match.width; ++k) scale *= 10.0;
  const auto below = static_cast<std::int64_t>(std::floor((b - slack * (b + 1)) * scale)) - 1;
  // Outside the window: the prefix, the tenths then a zero, below its low end.
  if (match.low <= 0) return -1;
  if (match.low > std::int64_t{1'000'000'000}) return below;
  std::int64_t step = 1;
  for (int k = 8; k < match.width; ++k) step *= 10;
  const std::int64_t outside = ((match.low + 9) / 10) * step - 1;
  return std::min(below, outside);
}

}  // namespace ewdeck::tools
