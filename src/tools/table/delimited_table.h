// A table in comma separated (RFC 4180 quoting) or tab separated columns,
// named by a header row: the wavelength, the species (Z.ion or a name) or
// the line list's code, the equivalent width and the tolerance, under their
// usual names; excitation potential and log gf are known and not needed. In
// a wide table, with no equivalent-width column, every other column holds
// one star's equivalent widths, named by its header: an empty cell there is
// a line not measured in that star.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/table/line_table.h"
#include "tools/table/table_options.h"

namespace ewdeck::tools {

enum class HeaderColumn { wavelength, species, code, ew, tolerance, excitation, log_gf, other };

// What a header cell names, in any case, without the blanks around it.
HeaderColumn header_column(std::string_view cell) noexcept;

// A header row's cells, split at `separator`, without the blanks around them
// (and, in csv, without their quotes).
std::vector<std::string> header_cells(std::string_view line, char separator);

// Reads a csv or tsv table line by line, as its file gives them.
class DelimitedTableReader final : public TableLineReader {
 public:
  DelimitedTableReader(std::string_view path, TableUse use, const TableOptions& options, TableLayout layout);

  // Reads every star of a wide table in the one reading: each star's table
  // is the one --star NAME gives (the model's {star} replaced by the name).
  struct EachStar {};
  DelimitedTableReader(std::string_view path, const TableOptions& options, TableLayout layout, EachStar);

  void line(std::size_t number, std::string_view text) override;
  void too_long(std::size_t number, std::uint64_t length, std::size_t kept) override;
  LineTable finish() override;

  // For the summary: the star whose equivalent widths were read (empty: a
  // table of one ew column), how many rows it has and how many were passed
  // over for an empty cell.
  const std::string& star() const noexcept { return star_; }

  // For every star: its name, its table, its rows and those passed over.
  // Empty when the header row names no stars; header_errors() then says why.
  struct StarTable {
    std::string name;
    LineTable table;
    std::size_t rows = 0;
    std::size_t passed_over = 0;
  };
  // The stars' rows are read there, the stars shared out among `threads`
  // threads.
  std::vector<StarTable> finish_each(std::size_t threads = 1);
  std::string header_errors() const { return builder_.error_lines(); }
  // The header's line, once read.
  std::size_t header_line() const noexcept { return header_line_; }
  std::size_t rows() const noexcept { return builder_.rows(); }
  std::size_t passed_over() const noexcept { return builder_.passed_over(); }

 private:
  void record(std::size_t line, std::vector<std::string> cells);
  void header(std::size_t line, const std::vector<std::string>& cells);
  void each_star_header(std::size_t line, const std::vector<std::string>& cells, std::vector<std::size_t> stars);
  // A fault of the text itself, which every star's table has.
  void error(std::size_t line, const std::string& message);
  void star_row(LayoutTableBuilder& builder, std::size_t line, const std::vector<std::string>& cells,
                std::size_t ew_column);
  // The cells of a record every star reads alike, found and trimmed once for
  // all the stars of a wide table.
  struct SharedCells {
    std::string_view wavelength;  // trimmed
    std::string_view species;     // as written
    bool species_blank = false;
    std::optional<std::string_view> tolerance;  // trimmed; none when absent or blank
  };
  SharedCells shared_cells(const std::vector<std::string>& cells) const;
  void star_row(LayoutTableBuilder& builder, std::size_t line, const SharedCells& shared, std::string_view ew);

  LayoutTableBuilder builder_;
  const TableOptions& options_;
  char separator_;
  bool quoting_;
  // The record being read: a quoted cell may go on over several lines.
  std::vector<std::string> cells_;
  std::string cell_;
  bool in_quotes_ = false;
  bool quoted_cell_ = false;
  std::size_t record_line_ = 0;
  bool record_broken_ = false;
  // The header's columns, once read.
  std::size_t header_line_ = 0;
  std::size_t header_width_ = 0;
  bool header_read_ = false;
  bool header_usable_ = false;
  std::optional<std::size_t> wavelength_, species_, ew_, tolerance_;
  SpeciesConvention convention_ = SpeciesConvention::name_or_z_ion;
  std::string star_;
  // Reading every star: one builder a star, each with its own options.
  bool each_star_ = false;
  std::vector<std::string> star_names_;
  std::vector<std::size_t> star_columns_;
  std::deque<TableOptions> star_options_;
  std::deque<LayoutTableBuilder> star_builders_;
  // What the stars' builders are given, in the order the table brings it: a
  // record's cells, or a fault of the text. They are given it at the end, so
  // that the stars can be read side by side, each in this order.
  struct StarEvent {
    std::size_t line = 0;
    std::vector<std::string> cells;  // a record
    std::string error;               // or a fault of the text, for every star
    bool is_error = false;
  };
  std::vector<StarEvent> star_events_;
  // For each star, the records of star_events_ whose cell of the star holds
  // something: the most rows the star can have.
  std::vector<std::size_t> star_cells_;
};

}  // namespace ewdeck::tools
