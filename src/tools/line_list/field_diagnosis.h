// Why a line-list record cannot be read: the field the record layer stops at,
// its columns and characters, and the reason in words. The record layer
// decides and says why (decode_record names the field, its columns and the
// reason); nothing here decides again, it only puts that answer into words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "deck/line_search.h"
#include "textio/input_editing.h"

namespace ewdeck::tools {

// The line-list variables in field order, as the diagnostics name them.
inline constexpr std::array<std::string_view, deck::line_list_variables> line_list_names = {
    "WL",   "GFLOG", "CODE", "E",  "XJ",   "LABEL", "EP",     "XJP",    "LABELP", "GAMMAR", "GAMMAS",   "GAMMAW", "REF",
    "NBLO", "NBUP",  "ISO1", "X1", "ISO2", "X2",    "OTHER1", "OTHER2", "LANDE",  "LANDEG", "ISOSHIFT", "ALPHA",
};

// A refusal of the field decoders in words; `character` is the one the
// result names, which the words of a stray character show.
std::string reason_words(textio::DecodeError error, char character);

struct FieldDiagnosis {
  std::size_t variable = 0;      // index into line_list_names
  std::size_t first_column = 0;  // columns from 1, of the characters the field read
  std::size_t last_column = 0;
  std::string_view text;  // those characters, a view into the record
  std::string reason;
};

// The field at which the line-list search's read of `record` fails, or
// nothing when the record reads.
std::optional<FieldDiagnosis> diagnose_line_list_record(std::string_view record);

// "FIELD 'TEXT': reason", what is wrong in the field (diagnostics.h puts
// its place before it).
std::string field_fault(const FieldDiagnosis& diagnosis);

}  // namespace ewdeck::tools
