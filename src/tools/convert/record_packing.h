// A converted line's record held as only the columns its line can fill: the
// others are always the record of a line without values. A short-format line
// fills WL, GFLOG, CODE, E and GAMMAR to REF, 58 of the 166 columns; a
// long-format line its levels too. A million records are then some tens of
// megabytes instead of 166, the pages of which cost the kernel more than the
// conversion costs the program.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "tools/convert/list_record.h"

namespace ewdeck::tools {

class RecordPacking {
 public:
  // `levels`: the lines also fill XJ, LABEL, EP, XJP, LABELP, LANDE and LANDEG, as a long-format line does.
  explicit RecordPacking(bool levels = false) noexcept;

  // The characters a packed record takes.
  std::size_t width() const noexcept { return width_; }

  // The filled columns of `record`, to `packed` (width() characters).
  void pack(std::span<const char, list_record_columns> record, char* packed) const noexcept;

  // The whole record again: the blank record with the packed columns put back.
  void unpack(const char* packed, std::span<char, list_record_columns> record) const noexcept;

 private:
  struct Columns {
    std::size_t first = 0;
    std::size_t width = 0;
  };
  std::array<Columns, 2> columns_{};
  std::size_t width_ = 0;
};

}  // namespace ewdeck::tools
