#include "tools/wavelength_prefilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ewdeck::tools {

namespace {

constexpr std::uint64_t each_byte(std::uint8_t b) noexcept { return 0x0101010101010101ULL * b; }
constexpr std::uint64_t high_bits = each_byte(0x80);
// The six characters before the point.
constexpr std::uint64_t integer_bytes = 0x0000FFFFFFFFFFFFULL;

// Per byte of ASCII text: the high bit set where the byte is at least `b`.
constexpr std::uint64_t at_least(std::uint64_t x, std::uint8_t b) noexcept {
  return ((x | high_bits) - each_byte(b)) & high_bits;
}

// Eight ASCII digits, the first the most significant, as a number.
constexpr std::uint64_t eight_digits(std::uint64_t x) noexcept {
  x -= each_byte('0');
  x = x * 10 + (x >> 8);
  return (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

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
  std::uint64_t x = 0;
  std::memcpy(&x, record.data(), sizeof x);
  if constexpr (std::endian::native != std::endian::little) return false;
  // The point in column 7 and a digit after it.
  const auto point = static_cast<std::uint8_t>(x >> 48);
  const auto tenths = static_cast<std::uint8_t>(x >> 56);
  if (point != '.' || tenths < '0' || tenths > '9') return false;
  // Before it: blanks, then digits. A plain field holds nothing else there
  // but a sign, which is refused here with any blank after a digit.
  const std::uint64_t digits = at_least(x, '0') & ~at_least(x, '9' + 1) & integer_bytes;
  const std::uint64_t blank_or_digit = digits | (~at_least(x, ' ' + 1) & high_bits & integer_bytes);
  if (blank_or_digit != (high_bits & integer_bytes)) return false;
  const int first_digit = digits == 0 ? 6 : std::countr_zero(digits) / 8;
  const std::uint64_t digits_from_first = high_bits & integer_bytes & (~std::uint64_t{0} << (8 * first_digit));
  if (digits != digits_from_first) return false;
  // Blanks read as zeros; the tenth takes the point's place, a zero the
  // tenth's: hundredths of the value's lower bound.
  const std::uint64_t blanks_as_zeros = x | (each_byte(0x10) & integer_bytes);
  const std::uint64_t text = (blanks_as_zeros & integer_bytes) | (std::uint64_t{tenths} << 48) | (std::uint64_t{'0'} << 56);
  const double low = static_cast<double>(eight_digits(text)) / 100.0;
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
