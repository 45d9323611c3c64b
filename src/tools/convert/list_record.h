// One line of the line list as convert writes it: the values of its 25 fields
// and the record they edit into, every field by the record layer's output
// editing, in the columns a session's search reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "deck/deck_records.h"

namespace ewdeck::tools {

// The fields a converted line fills; the rest of the record (NBLO, NBUP, the
// isotopes, OTHER1, OTHER2, ISOSHIFT, ALPHA) holds zeros and blanks, the
// list's "no value".
struct ListLine {
  float wl = 0;     // nm, in air
  float gflog = 0;  // log gf
  float code = 0;   // the species code, 26.01
  float e = 0;      // lower level, cm^-1
  float xj = 0;     // J of the lower level
  float ep = 0;     // upper level, cm^-1
  float xjp = 0;    // J of the upper level
  std::array<char, 10> label{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::array<char, 10> labelp{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  float gammar = 0;  // decimal logarithms; 0 is none
  float gammas = 0;
  float gammaw = 0;
  std::array<char, 4> ref{' ', ' ', ' ', ' '};
  std::int32_t lande = 0;   // the lower level's Lande factor in thousandths; 0 is none
  std::int32_t landeg = 0;  // the upper level's
};

inline constexpr std::size_t list_record_columns = deck::line_list_columns;

// The 25 values in the layout's order, as a write statement takes them.
std::array<textio::OutValue, 25> list_values(const ListLine& line) noexcept;

// Edits `line` into `record`, exactly what a write statement of the layout
// writes, without building a statement. Returns the index of the first
// field that did not fit (it is then asterisks), or -1.
int edit_list_record(const ListLine& line, std::span<char, list_record_columns> record) noexcept;

// The record of a line without values: zeros and blanks.
std::span<const char, list_record_columns> blank_list_record() noexcept;

// The names of the layout's fields, for a message about one.
std::string_view list_field_name(int index) noexcept;

}  // namespace ewdeck::tools
