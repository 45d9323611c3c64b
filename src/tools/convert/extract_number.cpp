#include "tools/convert/extract_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "textio/real_conversion.h"
#include "textio/short_decimal.h"

namespace ewdeck::tools {
namespace {

// More significant digits than this make the text "not a number" (the digits
// are kept in a fixed array on the text road).
constexpr std::size_t most_digits = 40;
// Up to this many, the digits are one integer, as the short road takes them.
constexpr std::size_t integer_digits = 19;

// A number taken apart on the text road: sign, digits and a decimal exponent,
// as the record layer converts it, so that it is rounded once.
struct Decimal {
  bool negative = false;
  std::array<char, most_digits> digits{};
  std::size_t count = 0;
  std::int64_t exponent = 0;
  std::string_view digit_text() const noexcept { return {digits.data(), count}; }
};

bool is_exponent_letter(char c) noexcept { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// The exponent after its letter, from `i`; false when it has no digit or
// the text goes on after it.
bool read_exponent(std::string_view text, std::size_t i, std::int64_t& exponent) noexcept {
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  const std::size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = textio::add_exponent_digit(value, text[i] - '0');
  if (i == first) return false;
  exponent += negative ? -value : value;
  return i == text.size();
}

bool parse_decimal(std::string_view text, Decimal& out) noexcept {
  out = Decimal{};
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
  bool any = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (out.count == 0 && c == '0') {
        if (point) --out.exponent;
        continue;
      }
      if (out.count == out.digits.size()) return false;
      out.digits[out.count++] = c;
      if (point) --out.exponent;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < text.size() && is_exponent_letter(text[i])) return read_exponent(text, i + 1, out.exponent);
  return i == text.size();
}

// The same form, its digits gathered into one integer while they fit.
struct ShortNumber {
  bool negative = false;
  std::uint64_t digits = 0;
  std::size_t count = 0;  // significant digits, from the first that is not 0
  std::int64_t exponent = 0;
};

bool parse_short(std::string_view text, ShortNumber& out) noexcept {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
  bool any = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit <= 9) {
      any = true;
      if (point) --out.exponent;
      if (out.count == 0 && digit == 0) continue;
      if (out.count == most_digits) return false;
      if (out.count < integer_digits) out.digits = out.digits * 10 + digit;
      ++out.count;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < text.size() && is_exponent_letter(text[i])) return read_exponent(text, i + 1, out.exponent);
  return i == text.size();
}

// The form every field of an extract is written in, [-]digits[.digits] in
// at most 16 characters, read in one pass without the general form's
// bookkeeping (at most 16 digits: the count is the number of digits, which
// stays below integer_digits as the significant ones do). False when the
// text is not of that form, without a verdict: parse_short decides it.
bool parse_plain(std::string_view text, ShortNumber& out) noexcept {
  if (text.empty() || text.size() > 16) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const first = p;
  const char* point = nullptr;
  std::uint64_t digits = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      digits = digits * 10 + digit;
    } else if (*p == '.' && point == nullptr) {
      point = p;
    } else {
      return false;
    }
  }
  const auto characters = static_cast<std::size_t>(end - first);
  const std::size_t count = point == nullptr ? characters : characters - 1;
  if (count == 0) return false;
  out.negative = negative;
  out.digits = digits;
  out.count = count;
  out.exponent = point == nullptr ? 0 : -static_cast<std::int64_t>(end - point - 1);
  return true;
}

template <typename Real>
NumberReading finished(textio::RealStatus status, Real& out) noexcept {
  if (status != textio::RealStatus::ok) return NumberReading::out_of_range;
  if (out == Real{0}) out = Real{0};  // no negative zero
  return std::isfinite(out) ? NumberReading::ok : NumberReading::out_of_range;
}

template <typename Real>
textio::RealStatus decimal_to(bool negative, std::string_view digits, std::int64_t exponent, Real& out) noexcept {
  if constexpr (sizeof(Real) == sizeof(float)) {
    return textio::decimal_to_binary32(negative, digits, exponent, out);
  } else {
    return textio::decimal_to_binary64(negative, digits, exponent, out);
  }
}

template <typename Real>
NumberReading read_by_text(std::string_view text, std::int64_t shift, Real& out) noexcept {
  Decimal number;
  if (!parse_decimal(text, number)) return NumberReading::not_a_number;
  return finished(decimal_to(number.negative, number.digit_text(), number.exponent + shift, out), out);
}

template <typename Real>
NumberReading read_number(std::string_view text, std::int64_t shift, Real& out) noexcept {
  ShortNumber number;
  if (!parse_plain(text, number)) {
    number = ShortNumber{};
    if (!parse_short(text, number)) return NumberReading::not_a_number;
  }
  // Digits beyond the integer's are on the text only.
  if (number.count > integer_digits) return read_by_text(text, shift, out);
  const std::int64_t exponent = number.exponent + shift;
  bool sure = false;
  if constexpr (sizeof(Real) == sizeof(float)) {
    sure = textio::short_decimal_to_binary32(number.negative, number.digits, exponent, out);
  } else {
    sure = textio::short_decimal_to_binary64(number.negative, number.digits, exponent, out);
  }
  if (sure) return finished(textio::RealStatus::ok, out);
  std::array<char, integer_digits + 1> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number.digits);
  const std::string_view digit_text(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
  return finished(decimal_to(number.negative, digit_text, exponent, out), out);
}

}  // namespace

NumberReading read_extract_float(std::string_view text, std::int64_t shift, float& out) noexcept {
  return read_number(text, shift, out);
}

NumberReading read_extract_double(std::string_view text, std::int64_t shift, double& out) noexcept {
  return read_number(text, shift, out);
}

NumberReading read_extract_float_by_text(std::string_view text, std::int64_t shift, float& out) noexcept {
  return read_by_text(text, shift, out);
}

NumberReading read_extract_double_by_text(std::string_view text, std::int64_t shift, double& out) noexcept {
  return read_by_text(text, shift, out);
}

}  // namespace ewdeck::tools
