// A night's table of measured lines, the one text format that `ewdeck build`,
// `ewdeck answers` and `ewdeck find --table` read: the star, the deck
// sections and their measured lines, and the directives that say how the
// rows are written (column order, a tolerance for all rows, the units).
// Parsed once into plain structs; every number is checked as the answer a
// session would read, and every row holds the exact texts a session gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

// The unit the table is read on; its failures are reported like any other.
inline constexpr int line_table_unit = 11;

enum class SectionKind {
  rows_only,  // rows before any section keyword (valid for the dry run only)
  vtur,
  prof,
  aver,
  curv,
};

struct TableSection {
  SectionKind kind = SectionKind::rows_only;
  std::size_t line = 0;  // the keyword's line of the table
  // The answer texts of the section's own question: the velocities (vtur),
  // or NABLOG, MINLOG and DABLOG (curv).
  std::vector<std::string> values;
  std::vector<MeasuredLine> rows;
};

struct TableError {
  std::size_t line = 0;
  std::string message;
};

// What the table holds that a user most likely did not mean, and that the
// session would take as it is: the deck is built all the same.
struct TableWarning {
  std::size_t line = 0;
  std::string message;
};

struct LineTable {
  std::string path;  // as messages show it
  std::optional<std::string> star;
  std::optional<std::string> model;
  std::size_t model_line = 0;          // the model line's line of the table
  std::vector<TableSection> sections;  // in table order
  std::vector<TableError> errors;      // in line order; the table is unusable when any
  std::vector<TableWarning> warnings;  // in line order
  // Whether its own lines say its units (the own format), or an option must.
  bool units_in_lines = true;
};

// What the table is read for. A build needs the whole deck: the star, the
// sections in the session's order, every row inside a section. The dry run
// needs only the rows: star, vtur and model lines are passed over, and rows
// outside any section are taken as they come.
enum class TableUse { build, dry_run };

// Parses the table's text. `path` is only kept for messages.
LineTable parse_line_table(std::string_view text, std::string_view path, TableUse use);

// A table read line by line, as its file gives them: what read_line_table
// does with each record, for a reader that has already looked at the first
// lines to tell the table's layout.
class TableLineReader {
 public:
  virtual ~TableLineReader() = default;
  virtual void line(std::size_t number, std::string_view text) = 0;
  // A line longer than the unit keeps: a malformed row.
  virtual void too_long(std::size_t number, std::uint64_t length, std::size_t kept) = 0;
  virtual LineTable finish() = 0;
};

// The own format's reader.
std::unique_ptr<TableLineReader> own_table_reader(std::string_view path, TableUse use);

// Reads the table `file` on its own unit (status old, read only), closes it
// again and parses it. A file that cannot be read throws IoError.
LineTable read_line_table(textio::Units& units, std::string_view file, TableUse use);

// Every row of the table, in table order.
std::vector<MeasuredLine> table_rows(const LineTable& table);

// "PATH:LINE: error: MESSAGE" for each error, one a line.
std::string table_error_lines(const LineTable& table);

// "PATH:LINE: warning: MESSAGE" for each warning, one a line.
std::string table_warning_lines(const LineTable& table);

// A number written in Angstrom (or milli-Angstrom) as the text of the same
// number in nanometres (picometres): the decimal point moves one place to the
// left in the text, so the value a session reads is the decimal value itself,
// never a binary quotient. Texts that are not a plain decimal number (inf,
// nan) are returned unchanged.
std::string tenth_of(std::string_view number);

}  // namespace ewdeck::tools
