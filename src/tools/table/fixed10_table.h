// The list of lines with equivalent widths that abundance codes read and
// measuring pipelines write: a title line, then a row a line in fields of 10
// columns: wavelength (Angstrom), species (Z.ion), excitation potential, log
// gf, damping, dissociation energy, equivalent width (milli-Angstrom). A
// blank field has no value; a row without an equivalent width is not a
// measured line and is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/table/line_table.h"
#include "tools/table/table_options.h"

namespace ewdeck::tools {

// Whether a line reads as such a row: a wavelength and a species, and every
// field that is not blank a number.
bool reads_as_fixed10_row(std::string_view line);

class Fixed10TableReader final : public TableLineReader {
 public:
  Fixed10TableReader(std::string_view path, TableUse use, const TableOptions& options);

  void line(std::size_t number, std::string_view text) override;
  void too_long(std::size_t number, std::uint64_t length, std::size_t kept) override;
  LineTable finish() override;

  std::size_t rows() const noexcept { return builder_.rows(); }
  std::size_t passed_over() const noexcept { return builder_.passed_over(); }

 private:
  LayoutTableBuilder builder_;
  bool title_read_ = false;
};

}  // namespace ewdeck::tools
