// Field input editing: one record read column by column into integers,
// binary32 reals and fixed-length texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

#include "textio/field_list.h"
#include "textio/units.h"

namespace ewdeck::textio {

// A text target is the whole fixed-length variable; it is always rewritten in full.
using InTarget = std::variant<std::int32_t*, float*, std::span<char>>;

enum class DecodeStatus { ok, conversion_error };

// One numeric field (already cut from the record) to its value. No allocation.
DecodeStatus decode_integer(std::string_view field, std::int32_t& out) noexcept;
DecodeStatus decode_real(std::string_view field, unsigned digits, float& out) noexcept;

// Walks the field list over a record already fetched. On a conversion error the
// targets before the failing field have been assigned.
DecodeStatus decode_record(std::string_view record, FieldList fields, std::span<const InTarget> targets) noexcept;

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
