#include "textio/real_conversion.h"

#include <array>
#include <charconv>
#include <system_error>

namespace ewdeck::textio {

namespace {

// Enough significant digits that no binary64 (let alone binary32) midpoint can
// fall between the kept digits and the true value: those midpoints have at most
// about 770 significant decimal digits. Digits beyond are folded into one
// sticky digit, so the result is still rounded exactly once.
constexpr std::size_t kept_digits = 800;

template <typename Real>
RealStatus decimal_to(bool negative, std::string_view digits, std::int64_t exponent10, Real& out) noexcept {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    out = negative ? -Real{0} : Real{0};
    return RealStatus::ok;
  }
  digits.remove_prefix(first);
  const std::size_t last = digits.find_last_not_of('0');
  exponent10 += static_cast<std::int64_t>(digits.size() - 1 - last);
  digits = digits.substr(0, last + 1);

  // The value lies in [10^(magnitude-1), 10^magnitude).
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.size()) + exponent10;
  constexpr std::int64_t too_large = sizeof(Real) == 4 ? 40 : 310;
  constexpr std::int64_t too_small = sizeof(Real) == 4 ? -50 : -330;
  if (magnitude > too_large) return RealStatus::overflow;
  if (magnitude < too_small) {
    out = negative ? -Real{0} : Real{0};
    return RealStatus::ok;
  }

  std::array<char, kept_digits + 32> text;  // every byte read is written first
  std::size_t n = 0;
  if (digits.size() > kept_digits) {
    exponent10 += static_cast<std::int64_t>(digits.size() - kept_digits - 1);
    for (std::size_t i = 0; i < kept_digits; ++i) text[n++] = digits[i];
    text[n++] = '1';  // the rest is not all zeros: trailing zeros were stripped above
  } else {
    for (char c : digits) text[n++] = c;
  }
  text[n++] = 'e';
  const auto written = std::to_chars(text.data() + n, text.data() + text.size(), exponent10);
  n = static_cast<std::size_t>(written.ptr - text.data());

  Real value{};
  const auto parsed = std::from_chars(text.data(), text.data() + n, value, std::chars_format::scientific);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return RealStatus::overflow;
    value = Real{0};
  }
  out = negative ? -value : value;
  return RealStatus::ok;
}

}  // namespace

RealStatus decimal_to_binary32(bool negative, std::string_view digits, std::int64_t exponent10, float& out) noexcept {
  return decimal_to(negative, digits, exponent10, out);
}

RealStatus decimal_to_binary64(bool negative, std::string_view digits, std::int64_t exponent10, double& out) noexcept {
  return decimal_to(negative, digits, exponent10, out);
}

}  // namespace ewdeck::textio
