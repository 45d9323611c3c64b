// What a table in another layout than the own format cannot say, given on
// the command line under the own format's keywords (--star, --units,
// --tolerance, --section, --vtur, --curv, --model), and the one way every
// such layout turns its rows into the table the own format gives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/species/species_code.h"
#include "tools/table/cell_readings.h"
#include "tools/table/line_table.h"
#include "tools/table/table_layout.h"

namespace ewdeck::tools {

struct TableOptions {
  std::optional<TableLayout> layout;     // --layout; none: told from the file
  std::optional<bool> angstrom;          // --units A,mA (true) or nm,pm (false)
  std::optional<std::string> tolerance;  // --tolerance, as written, in the rows' units
  std::optional<std::string> star;       // --star
  std::optional<SectionKind> section;    // --section prof|aver
  std::vector<std::string> vtur;         // --vtur V1[,V2[,V3]]
  std::vector<std::string> curv;         // --curv NABLOG,MINLOG,DABLOG
  std::optional<std::string> model;      // --model

  // Whether anything besides the layout was given: the own format says it in its lines.
  bool says_more() const noexcept;
};

// The option names above, as the command line takes them with a value.
inline constexpr std::string_view layout_option = "--layout";
inline constexpr std::string_view units_option = "--units";
inline constexpr std::string_view tolerance_option = "--tolerance";
inline constexpr std::string_view star_option = "--star";
inline constexpr std::string_view section_option = "--section";
inline constexpr std::string_view vtur_option = "--vtur";
inline constexpr std::string_view curv_option = "--curv";
inline constexpr std::string_view model_option = "--model";

// Takes one option's value into `options`: the empty text when it reads, or
// why it does not ("--units takes A,mA or nm,pm, not 'x'").
std::string take_table_option(std::string_view name, std::string_view value, TableOptions& options);

// The table a layout's rows make, with the options' star, sections and
// model: every row goes into the section --section names, after a VTUR
// section of --vtur and before a CURV section of --curv, as the own format
// puts them. Rows and their errors come in line order.
class LayoutTableBuilder {
 public:
  LayoutTableBuilder(std::string_view path, TableUse use, const TableOptions& options, bool angstrom);

  void error(std::size_t line, std::string message);
  const std::string& path() const noexcept { return table_.path; }
  // The errors so far, in line order, without a table.
  std::string error_lines() const;

  // One measured line: its wavelength and equivalent width as written, its
  // tolerance (none: --tolerance's), its species in `convention`.
  void row(std::size_t line, std::string_view wavelength, std::optional<std::string_view> tolerance,
           std::string_view ew, std::string_view species, SpeciesConvention convention);

  // Room for `rows` rows, so that the rows are not moved as they come.
  void reserve(std::size_t rows) { rows_.reserve(rows); }

  // The wavelength, tolerance and species of the rows are read through
  // `readings`, which the builders of a wide table's other stars share.
  void share_readings(CellReadings& readings) noexcept { readings_ = &readings; }

  // A row without an equivalent width, which is not a measured line.
  void pass_over() noexcept { ++passed_over_; }
  // The table's star is missing for a reason already named (a wide table's
  // stars to choose from): finish() does not name it again.
  void star_named() noexcept { star_named_ = true; }
  std::size_t passed_over() const noexcept { return passed_over_; }
  std::size_t rows() const noexcept { return row_count_; }

  // The table, its star `star` when the options name none (a wide table's
  // one star); errors that belong to no row are named on `first_line`.
  LineTable finish(std::size_t first_line, std::optional<std::string> star);

 private:
  bool value_of(std::string_view what, std::string_view written, bool converted, float& value, std::string& text,
                std::size_t line, bool shared = false);
  // The row's values into `row`: false, with its error said, when it is no row.
  bool read_row(MeasuredLine& row, std::size_t line, std::string_view wavelength,
                std::optional<std::string_view> tolerance, std::string_view ew, std::string_view species,
                SpeciesConvention convention);

  LineTable table_;
  TableUse use_;
  const TableOptions& options_;
  bool angstrom_;
  std::vector<MeasuredLine> rows_;
  std::size_t passed_over_ = 0;
  std::size_t row_count_ = 0;
  bool tolerance_missing_named_ = false;
  bool star_named_ = false;
  CellReadings* readings_ = nullptr;
};

}  // namespace ewdeck::tools
