/*
 * Rewrites a numeric field as a JSON number by copying its digits, never converting them, so none
 * is lost to rounding. The whole field is parsed before anything is appended, so a refused field
 * leaves the output unchanged. For example, +007.D-3 becomes 7.0e-3.
 */
#include "tools/listing/json_number.h"

#include <cstddef>

namespace ewdeck::tools {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) noexcept { return c == '+' || c == '-'; }
constexpr bool is_exponent_letter(char c) noexcept {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}

// The span of digits starting at `at`.
std::size_t digits_from(std::string_view text, std::size_t at) noexcept {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end;
}

}  // namespace

bool append_json_number(std::string& out, std::string_view field) {
  std::size_t at = 0;
  const bool negative = at < field.size() && field[at] == '-';
  if (at < field.size() && is_sign(field[at])) ++at;
  const std::size_t whole_end = digits_from(field, at);
  std::string_view whole = field.substr(at, whole_end - at);
  at = whole_end;
  const bool point = at < field.size() && field[at] == '.';
  std::string_view fraction;
  if (point) {
    const std::size_t fraction_end = digits_from(field, at + 1);
    fraction = field.substr(at + 1, fraction_end - at - 1);
    at = fraction_end;
  }
  // A lone sign or point is refused, while 5. and .5 pass. It also means at least one character
  // precedes the exponent.
  if (whole.empty() && fraction.empty()) return false;
  std::string_view exponent_sign;
  std::string_view exponent;
  if (at < field.size()) {
    if (is_exponent_letter(field[at])) ++at;
    if (at < field.size() && is_sign(field[at])) {
      exponent_sign = field.substr(at, 1);
      // With no letter, a sign alone may start the exponent: 1.5+3 becomes 1.5e+3.
      ++at;
    } else if (!is_exponent_letter(field[at - 1])) {
      return false;  // neither a letter nor a sign where the exponent would start
    }
    const std::size_t exponent_end = digits_from(field, at);
    exponent = field.substr(at, exponent_end - at);
    // The exponent needs a digit and must end the field, so 1E and trailing blanks are refused.
    if (exponent.empty() || exponent_end != field.size()) return false;
  }

  // JSON allows no leading plus, so only a minus is written.
  if (negative) out += '-';
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  // JSON needs a digit on both sides of the point.
  out += whole.empty() ? std::string_view{"0"} : whole;
  if (point) {
    out += '.';
    out += fraction.empty() ? std::string_view{"0"} : fraction;
  }
  if (!exponent.empty()) {
    out += 'e';
    out += exponent_sign;
    out += exponent;
  }
  return true;
}

}  // namespace ewdeck::tools
