// A listing's rows as data, under named columns: CSV (RFC 4180) for a
// spreadsheet, or JSON Lines (one object a line, RFC 8259) for a script.
//
// CSV: a header row of the column names, then a row per record; lines end
// with CR LF, as RFC 4180 and Python's csv writer have them (every CSV reader
// takes them); a field holding a comma, a quote, a CR or a LF is quoted, its
// quotes doubled. JSON: each row an object of the columns in order; nothing
// for no row. Both are UTF-8 text: the bytes of a field that are valid UTF-8
// are written as they are, every other byte as the four characters \xNN
// (upper-case hexadecimal), as the text listings show it; in CSV so is a NUL,
// which many readers refuse. In JSON a quote, a backslash and a control
// character are escaped (\", \\, \u00XX). A number cell holds the field's own
// digits (json_number.h); one that is not a number in JSON's grammar is a
// string there, and in CSV the trimmed text either way; a blank one is no value.
//
// The header is written with the first row, or by finish() when there is
// none: a run that fails before its listing begins writes nothing of it, and
// rows written before a failure stay written (the exit status tells).
// Rows are built in one buffer that is kept, so a row costs no allocation
// once the buffer has grown to the longest one.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tools/listing/listing_format.h"

namespace ewdeck::tools {

class ListingWriter {
 public:
  // `format` is csv or json; `columns` (names that need no escaping) must
  // outlive the writer.
  ListingWriter(std::ostream& out, ListingFormat format, std::span<const std::string_view> columns);
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // The next cell of the row, in column order.
  ListingWriter& text(std::string_view value);
  // A number field as the file writes it; blanks around it do not count.
  ListingWriter& number(std::string_view field);
  ListingWriter& number(std::uint64_t value);
  // true or false, as both formats write them.
  ListingWriter& boolean(bool value);
  // A cell with no value: empty in CSV, null in JSON.
  ListingWriter& none();
  // Writes the row; every column must have had its cell.
  void end_row();
  // Writes the header when no row did (an empty CSV listing is its header alone).
  void finish();

  std::size_t rows() const noexcept { return rows_; }

 private:
  void begin_cell();
  void header();

  std::ostream& out_;
  ListingFormat format_;
  std::span<const std::string_view> columns_;
  std::string line_;
  std::size_t cell_ = 0;
  std::size_t rows_ = 0;
  bool header_written_ = false;
};

// Appends `value` to `out` as valid UTF-8: its well-formed sequences as they
// are, each other byte (and NUL when `escape_nul`) as \xNN.
void append_valid_utf8(std::string& out, std::string_view value, bool escape_nul);

}  // namespace ewdeck::tools
