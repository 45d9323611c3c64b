#include "tools/line_list/field_diagnosis.h"

#include <cstdio>
#include <span>

#include "deck/run_state.h"
#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "textio/real_conversion.h"
#include "tools/line_list/shown_text.h"

namespace ewdeck::tools {

namespace {

using textio::FieldCode;
using textio::FieldKind;

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool is_letter(char c) noexcept { return lower(c) >= 'a' && lower(c) <= 'z'; }
constexpr bool is_control(char c) noexcept { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }
constexpr bool is_exponent_letter(char c) noexcept { return lower(c) == 'e' || lower(c) == 'd' || lower(c) == 'q'; }
constexpr bool is_leading_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A field that was written too narrow for its value is all asterisks.
bool all_asterisks(std::string_view field) noexcept {
  bool any = false;
  for (const char c : field) {
    if (c == ' ') continue;
    if (c != '*') return false;
    any = true;
  }
  return any;
}

constexpr std::string_view overflowed = "asterisks: the value did not fit its field when it was written";

// What is wrong with one character that no state of a numeric field accepts.
std::string stray_character(char c) {
  if (c == '\t') return "a tab";
  if (c == '*') return "an asterisk";
  if (is_control(c)) return "a control character";
  char text[32];
  if (static_cast<unsigned char>(c) > 0x7e) {
    std::snprintf(text, sizeof text, "the byte 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  } else if (is_letter(c)) {
    std::snprintf(text, sizeof text, "the letter %c", c);
  } else {
    std::snprintf(text, sizeof text, "the character %c", c);
  }
  return text;
}

// The cut of the record layer's field walk (a numeric field ends early at a
// comma, which it consumes): where the variable's characters stand.
struct FieldPlace {
  std::size_t position = 0;  // from 0
  std::string_view text;
  FieldCode code;
};

FieldPlace place_of(std::string_view record, std::size_t variable) {
  std::size_t position = 0;
  std::size_t next = 0;
  for (const FieldCode& code : deck::line_list_layout) {
    if (code.kind == FieldKind::skip) {
      position += code.width;
      continue;
    }
    if (!code.consumes_value()) continue;
    std::string_view field = position < record.size() ? record.substr(position, code.width) : std::string_view{};
    std::size_t advance = code.width;
    if (code.kind != FieldKind::text) {
      if (const std::size_t comma = field.find(','); comma != std::string_view::npos) {
        field = field.substr(0, comma);
        advance = comma + 1;
      }
    }
    if (next++ == variable) return FieldPlace{position, field, code};
    position += advance;
  }
  return FieldPlace{};
}

bool reads(std::string_view record, std::span<const textio::InTarget> targets) {
  return textio::decode_record(record, deck::line_list_layout, targets).ok();
}

}  // namespace

std::optional<std::string> explain_integer(std::string_view field) {
  if (all_asterisks(field)) return std::string(overflowed);
  constexpr std::uint64_t limit = std::uint64_t{1} << 31;
  bool negative = false;
  bool digits = false;
  bool sign = false;
  std::uint64_t magnitude = 0;
  for (const char c : field) {
    if (c == ' ') continue;
    if (is_digit(c)) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      if (magnitude > limit) return "a value outside the 32-bit integer range";
      digits = true;
    } else if (c == '+' || c == '-') {
      if (digits) return "a sign after the digits";
      if (sign) return "a second sign";
      negative = c == '-';
      sign = true;
    } else if (c == '.') {
      return "a point in an integer field";
    } else {
      return stray_character(c);
    }
  }
  if (!negative && magnitude == limit) return "a value outside the 32-bit integer range";
  return std::nullopt;
}

std::optional<std::string> explain_real(std::string_view field, unsigned digits) {
  std::size_t i = 0;
  while (i < field.size() && is_leading_space(field[i])) ++i;
  if (all_asterisks(field.substr(i))) return std::string(overflowed);

  enum class At { start, signed_start, mantissa, exponent_letter, exponent_sign, exponent_digits };
  At at = At::start;
  bool negative = false;
  bool point = false;
  std::size_t fraction_digits = 0;
  bool exponent_negative = false;
  std::int64_t exponent = 0;
  std::string mantissa;

  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c == ' ') continue;
    const bool in_mantissa = at == At::start || at == At::signed_start || at == At::mantissa;
    if (is_digit(c)) {
      if (in_mantissa) {
        at = At::mantissa;
        if (mantissa.size() > textio::max_field_width) return "too many digits";
        mantissa += c;
        if (point) ++fraction_digits;
      } else {
        at = At::exponent_digits;
        exponent = textio::add_exponent_digit(exponent, c - '0');
      }
    } else if (c == '.') {
      if (!in_mantissa) return "a point in the exponent";
      if (point) return "a second point";
      point = true;
      at = At::mantissa;
    } else if (c == '+' || c == '-') {
      if (at == At::start) {
        negative = c == '-';
        at = At::signed_start;
      } else if (at == At::mantissa || at == At::exponent_letter) {
        exponent_negative = c == '-';
        at = At::exponent_sign;
      } else if (at == At::signed_start) {
        return "a second sign";
      } else if (at == At::exponent_sign) {
        return "a second exponent sign";
      } else {
        return "a sign inside the exponent";
      }
    } else if (is_exponent_letter(c)) {
      if (!in_mantissa) return "a second exponent letter";
      at = At::exponent_letter;
    } else if ((at == At::start || at == At::signed_start) && (lower(c) == 'i' || lower(c) == 'n')) {
      std::string word;
      for (const char w : field.substr(i)) {
        if (w != ' ') word += lower(w);
      }
      if (word == "inf" || word == "infinity" || word == "nan") return std::nullopt;
      return "a word other than Inf, Infinity or NaN";
    } else if (c == '\t') {
      return "a tab after the first character";
    } else {
      return stray_character(c);
    }
  }
  if (mantissa.empty()) return std::nullopt;
  const std::int64_t decimals = static_cast<std::int64_t>(point ? fraction_digits : digits);
  float value = 0.0F;
  if (textio::decimal_to_binary32(negative, mantissa, (exponent_negative ? -exponent : exponent) - decimals, value) !=
      textio::RealStatus::ok) {
    return "a value too large for single precision";
  }
  return std::nullopt;
}

std::optional<FieldDiagnosis> diagnose_line_list_record(std::string_view record) {
  deck::RunState scratch;
  const deck::RecordTargets line_list(scratch);
  const std::span<const textio::InTarget> targets = line_list.targets();
  if (reads(record, targets)) return std::nullopt;

  // The record layer stops at the first field it cannot convert: the fewest
  // leading variables whose read fails end with that field.
  std::size_t good = 0;  // the first `good` variables read
  std::size_t bad = targets.size();
  while (bad - good > 1) {
    const std::size_t middle = good + (bad - good) / 2;
    if (reads(record, targets.first(middle))) {
      good = middle;
    } else {
      bad = middle;
    }
  }
  const std::size_t variable = bad - 1;
  const FieldPlace place = place_of(record, variable);

  FieldDiagnosis diagnosis;
  diagnosis.variable = variable;
  diagnosis.first_column = place.position + 1;
  diagnosis.last_column = place.position + place.text.size();
  diagnosis.text = place.text;
  std::optional<std::string> reason =
      place.code.kind == FieldKind::integer ? explain_integer(place.text) : explain_real(place.text, place.code.digits);
  // The explainers follow the record layer rule for rule; this is only a
  // fallback should the two ever part.
  diagnosis.reason = reason ? std::move(*reason) : "not a number";
  return diagnosis;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

std::string field_place(std::string_view file, std::uint64_t record, const FieldDiagnosis& diagnosis) {
  return std::string(file) + ':' + std::to_string(record) + ':' + std::to_string(diagnosis.first_column) + '-' +
         std::to_string(diagnosis.last_column);
}

std::string field_fault(const FieldDiagnosis& diagnosis) {
  return std::string(line_list_names.at(diagnosis.variable)) + ' ' + shown_text(diagnosis.text) + ": " +
         diagnosis.reason;
}

std::string diagnostic_line(std::string_view file, std::uint64_t record, const FieldDiagnosis& diagnosis) {
  return field_place(file, record, diagnosis) + ": error: " + field_fault(diagnosis);
}

std::string warning_line(std::string_view file, std::uint64_t record, std::string_view text) {
  std::string line(file);
  line += ':';
  line += std::to_string(record);
  line += ": warning: ";
  line += text;
  return line;
}

}  // namespace ewdeck::tools
