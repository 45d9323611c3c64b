// Decimal numbers to binary32, rounded once. Input editing and console answers
// both take their numbers apart into digits and a decimal exponent and hand
// them here, so the value is rounded exactly once, by std::from_chars.
#pragma once

#include <cstdint>
#include <string_view>

namespace ewdeck::textio {

enum class RealStatus { ok, overflow };

// value = (negative ? -1 : 1) * digits * 10^exponent10, where `digits` holds
// decimal digits only (possibly none, meaning zero). Rounds to nearest binary32.
// A magnitude that does not round to at most FLT_MAX is `overflow`; a tiny one
// becomes a subnormal or zero without error. Never allocates.
RealStatus decimal_to_binary32(bool negative, std::string_view digits, std::int64_t exponent10, float& out) noexcept;

// The same to binary64 (integer answers typed with a point or an exponent are
// read as doubles before they are truncated).
RealStatus decimal_to_binary64(bool negative, std::string_view digits, std::int64_t exponent10, double& out) noexcept;

// Saturating decimal exponent accumulation: exponents far outside any
// representable range are clamped, never overflowed.
constexpr std::int64_t exponent_limit = 1'000'000;
constexpr std::int64_t add_exponent_digit(std::int64_t value, int digit) noexcept {
  if (value >= exponent_limit) return exponent_limit;
  return value * 10 + digit;
}

}  // namespace ewdeck::textio
