/*
 * Turns decoded records into fixed-width text rows and sends them on either as that text or as
 * data cells. Data is cut back out of the finished text row, so both forms show the same digits.
 * The row format, the column table and the order of the values therefore have to agree. A
 * FindListing picks its form at construction, takes lines in listing order and needs finish()
 * last.
 */
#include "tools/find/find_listing.h"

#include <array>
#include <cstddef>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "textio/output_editing.h"

namespace ewdeck::tools {

namespace {

// One record as a row of the listing: a mark, the record number and the
// fields that tell lines apart, each edited from its exact binary value.
constexpr auto listing_row =
    textio::field_list<"A1,I9,F11.4,F7.2,I7,F8.3,F13.3,F5.1,1X,A10,F13.3,F5.1,1X,A10,3F7.2,F7.3">;

// A column's width counts all the characters its edits in listing_row produce, the 1X included:
// LABEL is 1 + 10 = 11. A width that differs shifts the cut of every later cell in
// FindListing::line.
struct Column {
  std::string_view name;
  std::size_t width;
  bool text;
};
// The first column holds the mark too (A1,I9).
constexpr Column listing_columns[] = {
    {"record", 10, false}, {"WL", 11, false},    {"CODE", 7, false},   {"NELION", 7, false}, {"GFLOG", 8, false},
    {"E", 13, false},      {"XJ", 5, false},     {"LABEL", 11, true},  {"EP", 13, false},    {"XJP", 5, false},
    {"LABELP", 11, true},  {"GAMMAR", 7, false}, {"GAMMAS", 7, false}, {"GAMMAW", 7, false}, {"ALPHA", 7, false},
};
constexpr std::size_t mark_width = 1;

// "taken" goes first because line() emits the mark's boolean ahead of the columns' cells.
constexpr auto data_columns = [] {
  std::array<std::string_view, std::size(listing_columns) + 1> names{"taken"};
  for (std::size_t i = 0; i < std::size(listing_columns); ++i) names[i + 1] = listing_columns[i].name;
  return names;
}();

// A text column as data: the blank of 1X before it and the blanks that pad it dropped.
std::string_view without_padding(std::string_view text) noexcept {
  // Only one leading blank goes, so a label that itself begins with blanks keeps them.
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace

std::string listing_header() {
  std::string header;
  // For example, "record" in width 10 gets 4 blanks before it; "LABEL" in width 11 gets one before
  // and 5 after.
  for (const Column& column : listing_columns) {
    // Numbers are right-aligned under their names, texts left-aligned after the blank that precedes them.
    const std::size_t padding = column.width - column.name.size() - (column.text ? 1 : 0);
    if (column.text) header.push_back(' ');
    if (!column.text) header.append(padding, ' ');
    header.append(column.name);
    if (column.text) header.append(padding, ' ');
  }
  return header;
}

std::string listing_line(std::string_view mark, std::uint64_t record, const deck::RunState& s) {
  // One value for each edit of listing_row, in its order; 1X consumes none.
  const textio::OutValue values[] = {mark,
                                     static_cast<std::int32_t>(record),
                                     s.WL,
                                     s.CODE,
                                     deck::species_index(s.CODE),
                                     s.GFLOG,
                                     s.E,
                                     s.XJ,
                                     s.LABEL.view(),
                                     s.EP,
                                     s.XJP,
                                     s.LABELP.view(),
                                     s.GAMMAR,
                                     s.GAMMAS,
                                     s.GAMMAW,
                                     s.ALPHA};
  return textio::edit_statement(listing_row, values).records.front().chars;
}

FindListing::FindListing(std::ostream& out, std::ostream& err, ListingFormat format) : out_(out), err_(err) {
  // As text, data_ stays empty, which is what the other methods test.
  if (format == ListingFormat::text) return;
  data_.emplace(out, format, data_columns);
  header_ = listing_header();
}

void FindListing::write(std::string_view lines) {
  if (!data_) {
    out_ << lines;
    return;
  }
  while (!lines.empty()) {
    // Without a final line feed, end is npos and the remainder is taken as the last line.
    const std::size_t end = lines.find('\n');
    line(lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
}

void FindListing::line(std::string_view line) {
  if (!data_) {
    out_ << line << '\n';
    return;
  }
  if (line == header_) return;
  data_->boolean(line.substr(0, mark_width) == "*");
  std::size_t at = mark_width;
  for (const Column& column : listing_columns) {
    // The first column's 10 characters include the mark already read, so its number is cut from
    // the 9 after it.
    const std::size_t width = at == mark_width ? column.width - mark_width : column.width;
    // A line that ends early gives empty cells, keeping the row's cell count.
    const std::string_view text = at < line.size() ? line.substr(at, width) : std::string_view{};
    if (column.text) {
      data_->text(without_padding(text));
    } else {
      data_->number(text);
    }
    at += width;
  }
  data_->end_row();
}

void FindListing::finish() {
  if (data_) data_->finish();
}

}  // namespace ewdeck::tools
