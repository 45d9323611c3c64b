// Field input editing: one record read column by column into integers,
// binary32 reals and fixed-length texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "textio/field_list.h"
#include "textio/units.h"

namespace ewdeck::textio {

// A text target is the whole fixed-length variable; it is always rewritten in full.
using InTarget = std::variant<std::int32_t*, float*, std::span<char>>;

// Why the characters of a numeric field are not a number of its kind. A
// caller that must explain a refusal reads it here instead of deciding again.
enum class DecodeError : std::uint8_t {
  none,                       // the field converted
  overflowed_field,           // all asterisks: written too narrow for its value
  stray_character,            // a character no rule of the field takes
  tab_after_first_character,  // a real field skips white space only before its first character
  sign_after_digits,          // in an integer field
  second_sign,
  point_in_integer,
  integer_out_of_range,  // outside the 32-bit range
  second_point,
  point_in_exponent,
  second_exponent_letter,
  second_exponent_sign,
  sign_inside_exponent,  // after the exponent's digits
  not_a_number_word,     // letters that are not Inf, Infinity or NaN
  too_many_digits,       // more mantissa digits than any field holds
  real_out_of_range,     // does not round to a binary32 number
  variable_mismatch,     // the program pointed a field at a variable of another kind
};

// What a field decoder returns, in the manner of std::from_chars: whether the
// field converted and, when not, why and at which character. Sixteen bytes,
// returned in registers, the reason in the low byte; on the ok path it is all
// zero.
struct FieldResult {
  DecodeError error = DecodeError::none;
  char character = '\0';  // *stop, unless stop is the end
  // On a refusal, the character the conversion stopped at in the field, or
  // the field's end when the value as a whole is at fault.
  const char* stop = nullptr;

  constexpr bool ok() const noexcept { return error == DecodeError::none; }
  constexpr explicit operator bool() const noexcept { return ok(); }
};

// What decode_record returns: on a refusal, the variable (the index of the
// value-consuming field, as into the targets) and the columns of the
// characters that field read, with the reason. Sixteen bytes as well.
struct RecordResult {
  DecodeError error = DecodeError::none;
  char character = '\0';  // as FieldResult::character
  std::uint16_t width = 0;
  std::uint32_t variable = 0;
  std::size_t first_column = 0;  // from 1; the field read `width` characters from here

  constexpr bool ok() const noexcept { return error == DecodeError::none; }
  constexpr explicit operator bool() const noexcept { return ok(); }
  constexpr std::size_t last_column() const noexcept { return first_column + width - 1; }
};

// One numeric field (already cut from the record) to its value. No allocation.
// On a refusal `out` is left as it was.
FieldResult decode_integer(std::string_view field, std::int32_t& out) noexcept;
FieldResult decode_real(std::string_view field, unsigned digits, float& out) noexcept;

// Walks the field list over a record already fetched. On a conversion error the
// targets before the failing field have been assigned.
RecordResult decode_record(std::string_view record, FieldList fields, std::span<const InTarget> targets) noexcept;

// The ok path of the search reads these back from registers.
static_assert(sizeof(FieldResult) == 16 && std::is_trivially_copyable_v<FieldResult>);
static_assert(sizeof(RecordResult) == 16 && std::is_trivially_copyable_v<RecordResult>);

enum class ReadOutcome { done, end_of_file };
enum class AtEndOfFile { fail, report };

// Fetches one record from the unit and decodes it. End of file is an outcome
// only with AtEndOfFile::report, otherwise error 24; a conversion error is 64.
ReadOutcome read_record(Units& units, int unit, FieldList fields, std::span<const InTarget> targets,
                        AtEndOfFile at_end = AtEndOfFile::fail);
inline ReadOutcome read_record(Units& units, int unit, FieldList fields, std::initializer_list<InTarget> targets,
                               AtEndOfFile at_end = AtEndOfFile::fail) {
  return read_record(units, unit, fields, std::span<const InTarget>(targets.begin(), targets.size()), at_end);
}

// Decodes a record fetched earlier from `unit` (look-ahead reading); a
// conversion error is error 64 on that unit.
void read_fields(Units& units, int unit, std::string_view record, FieldList fields, std::span<const InTarget> targets);
inline void read_fields(Units& units, int unit, std::string_view record, FieldList fields,
                        std::initializer_list<InTarget> targets) {
  read_fields(units, unit, record, fields, std::span<const InTarget>(targets.begin(), targets.size()));
}

}  // namespace ewdeck::textio
