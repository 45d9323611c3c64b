#include "tools/table/wavelength_prefilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tools/line_list/wavelength_text.h"

namespace ewdeck::tools {

namespace {

double flushed(float x) noexcept { return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0 : x; }

// The widest span of tenths kept as bits: 128 KiB of them.
constexpr std::uint64_t most_tenths = std::uint64_t{1} << 20;
// The widest span of hundredths kept as bits: 256 KiB of them.
constexpr std::uint64_t most_hundredths = std::uint64_t{1} << 21;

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
  if (every_wavelength_) shortest_ = std::numeric_limits<std::size_t>::max();
  if (every_wavelength_ || reach_.empty()) return;
  if (reach_.front().first > 0) about_point_ = prefilter_key::about_point.expected;
  mark_keys();

  // Each tenth from just before the first window's start to just after the
  // last one's end gets its bit. The values of a tenth grow with it, so the
  // tenths that may meet a window are a run, found from where the window
  // lies and set at once: the cost goes with the windows and the tenths they
  // hold, not with the whole span (most of which no window meets).
  const double first = std::max(0.0, std::floor(reach_.front().first * 10.0) - 1.0);
  const double last = std::ceil(reach_.back().second * 10.0) + 1.0;
  // No window above zero (last below first): no tenths to keep, every
  // field is answered from the windows.
  if (last < first || last - first >= static_cast<double>(most_tenths)) return;
  first_tenth_ = static_cast<std::uint64_t>(first);
  tenths_ = static_cast<std::uint64_t>(last - first) + 1;
  may_meet_.assign((tenths_ + 63) / 64, 0);
  mark_runs(may_meet_, first_tenth_, tenths_, 10);
  // The records whose tenth may meet a window are still some dozens for
  // each row in a dense list, and each costs its read and its candidate
  // rows; the hundredths of the same span, where they fit in a few hundred
  // KiB, turn away most of them.
  if (tenths_ * 10 <= most_hundredths) {
    may_meet_hundredths_.assign((tenths_ * 10 + 63) / 64, 0);
    mark_runs(may_meet_hundredths_, first_tenth_ * 10, tenths_ * 10, 100);
  }
}

void WavelengthPrefilter::mark_runs(std::vector<std::uint64_t>& bits, std::uint64_t first, std::uint64_t count,
                                    unsigned per_unit) const noexcept {
  const auto values = [&](std::uint64_t i) { return values_of(first + i, per_unit); };
  const auto index_near = [&](double value) {
    const double i = std::floor(value * per_unit) - static_cast<double>(first);
    return i <= 0 ? std::uint64_t{0} : std::min(count - 1, static_cast<std::uint64_t>(i));
  };
  for (const auto& window : reach_) {
    // The first step whose values reach the window, the last that starts
    // before its end: near the window's ends, then moved to the exact test.
    std::uint64_t from = index_near(window.first);
    while (from > 0 && values(from - 1).second >= window.first) --from;
    while (from < count && values(from).second < window.first) ++from;
    std::uint64_t to = std::max(from, index_near(window.second));
    while (to + 1 < count && values(to + 1).first <= window.second) ++to;
    while (to > from && values(to).first > window.second) --to;
    for (std::uint64_t i = from; i <= to && i < count; ++i) {
      const std::pair<double, double> v = values(i);
      if (window.second < v.first || window.first > v.second) break;
      bits[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
}

bool WavelengthPrefilter::cannot_match_hundredths(std::string_view record, std::uint64_t x) const noexcept {
  // The hundredth must be a digit: a blank there, ignored by the record
  // layer, would move the digits after it.
  const char hundredth = record[8];
  if (hundredth < '0' || hundredth > '9') return false;
  const std::uint64_t i = plain_tenths(x) - first_tenth_;  // no usual form: far past the last
  if (i >= tenths_) return false;
  const std::uint64_t h = i * 10 + static_cast<std::uint64_t>(hundredth - '0');
  return (may_meet_hundredths_[h / 64] >> (h % 64) & 1) == 0;
}

void WavelengthPrefilter::mark_keys() noexcept {
  // Past 64 cycles' worth of tenths (a table of very many wide rows) the
  // keys would tell little and cost more than the pass saves: every key may.
  std::uint64_t marked = 0;
  constexpr std::uint64_t most_marked = 64 * prefilter_key::tenths_a_cycle;
  for (const auto& [low, high] : reach_) {
    // No field the key is read from holds a value below zero: the usual form
    // has no sign, and a sign is let through only when every window lies
    // above zero.
    if (high < 0) continue;
    // The tenths t of every field whose value may lie in the window: the
    // characters give a decimal value v in [t/10, (t+1)/10), and its single
    // precision value lies within a relative 2^-24 of v, so t/10 is at most
    // high (1 + 2^-23) and (t+1)/10 at least low (1 - 2^-23), the least such
    // t one below the ceiling of ten times that; the slack taken here is
    // wider. Each tenth more than these costs the records of its key the
    // exact tenths.
    const double first = std::max(0.0, std::ceil(low * 10.0 - std::fabs(low) * 0x1p-16) - 1.0);
    const double last = std::floor(high * 10.0 + std::fabs(high) * 0x1p-16);
    // A window that spans a whole cycle of the keys (or whose tenths a
    // double no longer tells apart) may hold any of them.
    if (last >= 0x1p52 || last - first >= static_cast<double>(prefilter_key::tenths_a_cycle)) {
      key_may_meet_.fill(~std::uint64_t{0});
      return;
    }
    const auto from = static_cast<std::uint64_t>(first);
    const auto to = static_cast<std::uint64_t>(last);
    marked += to - from + 1;
    if (marked > most_marked) {
      key_may_meet_.fill(~std::uint64_t{0});
      return;
    }
    for (std::uint64_t tenths = from; tenths <= to; ++tenths) {
      const unsigned key = prefilter_key::key_of_tenths(tenths % prefilter_key::tenths_a_cycle);
      key_may_meet_[key / 64] |= std::uint64_t{1} << (key % 64);
    }
  }
}

std::pair<double, double> WavelengthPrefilter::values_of(std::uint64_t steps, unsigned per_unit) noexcept {
  const double low = static_cast<double>(steps * (100 / per_unit)) / 100.0;
  const double high = low + (per_unit == 10 ? 0.1 : 0.01);
  // The single-precision value lies within a relative 2^-24 of the decimal
  // one; the division above is off by far less than the widening.
  const double slack = high * 0x1p-20 + 2.0 * std::numeric_limits<float>::min();
  return {low - slack, high + slack};
}

bool WavelengthPrefilter::may_meet(std::pair<double, double> values, std::size_t& from) const noexcept {
  // The first window that ends at or after the values' start: they may meet
  // it only when it starts at or before their end.
  while (from < reach_.size() && reach_[from].second < values.first) ++from;
  return from < reach_.size() && reach_[from].first <= values.second;
}

bool WavelengthPrefilter::cannot_match_tenths(std::uint64_t tenths) const noexcept {
  const std::pair<double, double> values = values_of(tenths, 10);
  const auto window = std::lower_bound(reach_.begin(), reach_.end(), values.first,
                                       [](const std::pair<double, double>& r, double v) { return r.second < v; });
  std::size_t from = static_cast<std::size_t>(window - reach_.begin());
  return !may_meet(values, from);
}

}  // namespace ewdeck::tools
