#include "tools/line_list/field_diagnosis.h"

#include <cstdio>

#include "deck/run_state.h"
#include "tools/line_list/shown_text.h"

namespace ewdeck::tools {

namespace {

constexpr bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_control(char c) noexcept { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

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

}  // namespace

std::string reason_words(textio::DecodeError error, char character) {
  using textio::DecodeError;
  switch (error) {
    case DecodeError::none:
      return {};
    case DecodeError::overflowed_field:
      return "asterisks: the value did not fit its field when it was written";
    case DecodeError::stray_character:
      return stray_character(character);
    case DecodeError::tab_after_first_character:
      return "a tab after the first character";
    case DecodeError::sign_after_digits:
      return "a sign after the digits";
    case DecodeError::second_sign:
      return "a second sign";
    case DecodeError::point_in_integer:
      return "a point in an integer field";
    case DecodeError::integer_out_of_range:
      return "a value outside the 32-bit integer range";
    case DecodeError::second_point:
      return "a second point";
    case DecodeError::point_in_exponent:
      return "a point in the exponent";
    case DecodeError::second_exponent_letter:
      return "a second exponent letter";
    case DecodeError::second_exponent_sign:
      return "a second exponent sign";
    case DecodeError::sign_inside_exponent:
      return "a sign inside the exponent";
    case DecodeError::not_a_number_word:
      return "a word other than Inf, Infinity or NaN";
    case DecodeError::too_many_digits:
      return "too many digits";
    case DecodeError::real_out_of_range:
      return "a value too large for single precision";
    case DecodeError::variable_mismatch:
      return "a variable of another kind";
  }
  return {};
}

std::optional<FieldDiagnosis> diagnose_line_list_record(std::string_view record) {
  deck::RunState scratch;
  const deck::RecordTargets line_list(scratch);
  const textio::RecordResult result = textio::decode_record(record, deck::line_list_layout, line_list.targets());
  if (result) return std::nullopt;

  FieldDiagnosis diagnosis;
  diagnosis.variable = result.variable;
  diagnosis.first_column = result.first_column;
  diagnosis.last_column = result.last_column();
  // A field that is refused holds at least one character, so it starts inside the record.
  diagnosis.text = record.substr(result.first_column - 1, result.width);
  diagnosis.reason = reason_words(result.error, result.character);
  return diagnosis;
}

std::string field_fault(const FieldDiagnosis& diagnosis) {
  return std::string(line_list_names.at(diagnosis.variable)) + ' ' + shown_text(diagnosis.text) + ": " +
         diagnosis.reason;
}

}  // namespace ewdeck::tools
