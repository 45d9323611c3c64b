#include "tools/convert/record_packing.h"

#include <cstring>

#include "deck/deck_records.h"

namespace ewdeck::tools {
namespace {

// The columns from the n-th field's first to the m-th field's last; the
// columns between (blanks) go with them, as they are the same in every record.
template <std::size_t n, std::size_t m>
consteval std::array<std::size_t, 2> field_columns() {
  constexpr deck::FieldPlace first = deck::place_of(deck::line_list_layout, n);
  constexpr deck::FieldPlace last = deck::place_of(deck::line_list_layout, m);
  return {first.first, last.first + last.width - first.first};
}

// WL to E (0-3) and GAMMAR to REF (9-12); with the levels, WL to REF (0-12) and LANDE, LANDEG (21, 22).
constexpr std::array<std::size_t, 2> line_first = field_columns<0, 3>();
constexpr std::array<std::size_t, 2> line_damping = field_columns<9, 12>();
constexpr std::array<std::size_t, 2> levels_first = field_columns<0, 12>();
constexpr std::array<std::size_t, 2> levels_lande = field_columns<21, 22>();
static_assert(line_first[0] == 0 && levels_first[0] == 0, "a packed record starts with its WL field, its sort key");

}  // namespace

RecordPacking::RecordPacking(bool levels) noexcept {
  const std::array<std::size_t, 2> a = levels ? levels_first : line_first;
  const std::array<std::size_t, 2> b = levels ? levels_lande : line_damping;
  columns_ = {Columns{a[0], a[1]}, Columns{b[0], b[1]}};
  width_ = a[1] + b[1];
}

void RecordPacking::pack(std::span<const char, list_record_columns> record, char* packed) const noexcept {
  std::memcpy(packed, record.data() + columns_[0].first, columns_[0].width);
  std::memcpy(packed + columns_[0].width, record.data() + columns_[1].first, columns_[1].width);
}

void RecordPacking::unpack(const char* packed, std::span<char, list_record_columns> record) const noexcept {
  const std::span<const char, list_record_columns> blank = blank_list_record();
  std::memcpy(record.data(), blank.data(), list_record_columns);
  std::memcpy(record.data() + columns_[0].first, packed, columns_[0].width);
  std::memcpy(record.data() + columns_[1].first, packed + columns_[0].width, columns_[1].width);
}

}  // namespace ewdeck::tools
