// Field output editing: values edited into fixed columns by a field list,
// producing the deck's, the journal's and the console's records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textio/field_list.h"
#include "textio/units.h"

namespace ewdeck::textio {

// A text value is the whole fixed-length variable (its declared length is the view's size).
using OutValue = std::variant<std::int32_t, float, std::string_view>;

enum class WriteStatus { ok, conversion_overflow, type_mismatch };

struct EditedRecord {
  std::string chars;
  bool line_end = true;
  friend bool operator==(const EditedRecord&, const EditedRecord&) = default;
};

struct EditedStatement {
  std::vector<EditedRecord> records;
  WriteStatus status = WriteStatus::ok;
};

// Single fields into exactly `width` characters at `out`; false when the value
// does not fit (the field is then all asterisks).
bool edit_integer(std::int32_t value, unsigned width, char* out) noexcept;
bool edit_fixed(float value, unsigned width, unsigned digits, char* out) noexcept;
void edit_text(std::string_view value, unsigned width, char* out) noexcept;

// What edit_fixed writes, laid out from the value's whole fixed text. edit_fixed
// places the digits of a deck's usual values straight into the field instead,
// and must agree with this one on every value.
bool edit_fixed_general(float value, unsigned width, unsigned digits, char* out) noexcept;

// The records one write statement produces. On type_mismatch the records
// completed before the mismatch are returned.
EditedStatement edit_statement(FieldList fields, std::span<const OutValue> values);

// Edits a statement and hands its records to the unit. An overflow is returned
// as conversion_overflow and otherwise ignored; a type mismatch throws error 61.
WriteStatus write_record(Units& units, int unit, FieldList fields, std::span<const OutValue> values);
inline WriteStatus write_record(Units& units, int unit, FieldList fields, std::initializer_list<OutValue> values) {
  return write_record(units, unit, fields, std::span<const OutValue>(values.begin(), values.size()));
}

// A write whose destination is a text variable: it receives the characters of
// the statement's first record, cut or blank-padded to its length.
WriteStatus write_text(std::span<char> variable, FieldList fields, std::span<const OutValue> values);

}  // namespace ewdeck::textio
