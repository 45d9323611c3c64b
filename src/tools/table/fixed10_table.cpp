/*
 * Cuts each line into seven fields of ten columns and passes the texts of a measured line on to a
 * LayoutTableBuilder, which makes the table. The first line that arrives is the title, and
 * title_read_ alone tells it from a row, so lines must come in file order and finish() last. A row
 * without an equivalent width is only counted, while one that has it but lacks a wavelength or
 * species becomes an error. reads_as_fixed10_row judges a single line by itself and keeps nothing.
 */
#include "tools/table/fixed10_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "tools/line_list/typed_words.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

namespace {

constexpr std::size_t field_width = 10;
constexpr std::size_t wavelength_field = 0;
constexpr std::size_t species_field = 1;
constexpr std::size_t ew_field = 6;
constexpr std::size_t fields = 7;

// The field's text without its blanks; columns after the seventh field are not read.
std::string_view field(std::string_view line, std::size_t index) noexcept {
  const std::size_t start = index * field_width;
  // A line may stop early: a field that starts at or past its end counts as blank, and substr
  // shortens one that is cut off.
  if (start >= line.size()) return {};
  return trimmed(line.substr(start, field_width));
}

std::string_view without_line_end(std::string_view text) noexcept {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

}  // namespace

bool reads_as_fixed10_row(std::string_view line) {
  line = without_line_end(line);
  // The equivalent width is not required here: a line holding just 6707.76 in columns 1-10 and 3.0
  // in columns 11-20 passes.
  if (field(line, wavelength_field).empty() || field(line, species_field).empty()) return false;
  for (std::size_t i = 0; i < fields; ++i) {
    const std::string_view text = field(line, i);
    // A field holds one number: blanks inside it mean the columns are not these.
    if (!text.empty() && (text.find(' ') != std::string_view::npos || !answer_value(text))) return false;
  }
  return true;
}

Fixed10TableReader::Fixed10TableReader(std::string_view path, TableUse use, const TableOptions& options)
    : builder_(path, use, options, true) {}

void Fixed10TableReader::too_long(std::size_t number, std::uint64_t length, std::size_t kept) {
  // An overlong first line still counts as the title, so the next line is read as a row.
  title_read_ = true;
  builder_.error(number,
                 std::to_string(length) + " characters, more than the " + std::to_string(kept) + " a row may hold");
}

void Fixed10TableReader::line(std::size_t number, std::string_view text) {
  if (!title_read_) {
    title_read_ = true;  // free text, not read
    return;
  }
  text = without_line_end(text);
  if (trimmed(text).empty()) return;
  const std::string_view ew = field(text, ew_field);
  // Tested before the other fields, so a row with no equivalent width is passed over even when its
  // wavelength or species is missing too.
  if (ew.empty()) {
    builder_.pass_over();
    return;
  }
  const std::string_view wavelength = field(text, wavelength_field);
  const std::string_view species = field(text, species_field);
  if (wavelength.empty()) {
    builder_.error(number, "no wavelength in columns 1-10 of a row with an equivalent width");
    return;
  }
  if (species.empty()) {
    builder_.error(number, "no species in columns 11-20 of a row with an equivalent width");
    return;
  }
  builder_.row(number, wavelength, std::nullopt, ew, species, SpeciesConvention::z_ion);
}

LineTable Fixed10TableReader::finish() { return builder_.finish(1, std::nullopt); }

}  // namespace ewdeck::tools
