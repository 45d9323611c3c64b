#include "tools/plain_field_value.h"

#include <array>
#include <cstdint>

namespace ewdeck::tools {

namespace {

// 10^0 .. 10^10 are exact in binary32 (5^10 < 2^24).
constexpr std::array<float, 11> powers_of_ten = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F, 1e6F, 1e7F, 1e8F, 1e9F, 1e10F};
constexpr std::uint32_t exact_mantissa = std::uint32_t{1} << 24;

}  // namespace

bool plain_field_value(std::string_view field, unsigned digits, float& out) noexcept {
  std::uint32_t mantissa = 0;
  bool negative = false;
  bool sign = false;
  bool point = false;
  bool any_digit = false;
  unsigned decimals = 0;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
      if (mantissa >= exact_mantissa) return false;
      any_digit = true;
      if (point) ++decimals;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c == '-' || c == '+') {
      if (any_digit || point || sign) return false;
      negative = c == '-';
      sign = true;
    } else if (c != ' ') {
      return false;
    }
  }
  // A field without digits reads as +0 whatever its sign.
  if (!any_digit) return false;
  const unsigned exponent = point ? decimals : digits;
  if (exponent >= powers_of_ten.size()) return false;
  const float magnitude = static_cast<float>(mantissa) / powers_of_ten[exponent];
  out = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace ewdeck::tools
