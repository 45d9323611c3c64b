#include "tools/wavelength_prefilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tools/wavelength_text.h"

namespace ewdeck::tools {

namespace {

double flushed(float x) noexcept { return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0 : x; }

}  // namespace

WavelengthPrefilter::WavelengthPrefilter(const std::vector<MeasuredLine>& rows) {
  std::vector<std::pair<double, double>> windows;
  for (const MeasuredLine& row : rows) {
    const double W = flushed(row.WLOBS);
    const double T = flushed(row.WLTOL);
    if (std::isnan(row.CODE1) || std::isnan(W) || std::isnan(T) || T < 0) continue;  // match nothing
    if (!std::isfinite(W) || !std::isfinite(T)) {
      every_wavelength_ = true;
      continue;
    }
    // The candidates' own reach: no record a row matches lies outside.
    const double reach = std::max(T * (1.0 + 0x1p-20), 2.0 * std::numeric_limits<float>::min());
    windows.emplace_back(W - reach, W + reach);
  }
  std::sort(windows.begin(), windows.end());
  for (const auto& window : windows) {
    if (!reach_.empty() && window.first <= reach_.back().second) {
      reach_.back().second = std::max(reach_.back().second, window.second);
    } else {
      reach_.push_back(window);
    }
  }
}

bool WavelengthPrefilter::cannot_match(std::string_view record) const noexcept {
  if (every_wavelength_ || record.size() < 11) return false;
  const std::uint64_t x = wavelength_text::first_eight(record.data());
  if (!wavelength_text::usual(x)) return false;
  const double low = static_cast<double>(wavelength_text::hundredths(x, '0')) / 100.0;
  const double high = low + 0.1;
  // The single-precision value lies within a relative 2^-24 of the decimal
  // one; the division above is off by far less than the widening.
  const double slack = high * 0x1p-20 + 2.0 * std::numeric_limits<float>::min();
  const double from = low - slack;
  const double to = high + slack;
  // The first window that ends at or after `from`: the record may match
  // only when it starts at or before `to`.
  const auto window = std::lower_bound(reach_.begin(), reach_.end(), from,
                                       [](const std::pair<double, double>& r, double v) { return r.second < v; });
  return window == reach_.end() || window->first > to;
}

}  // namespace ewdeck::tools
