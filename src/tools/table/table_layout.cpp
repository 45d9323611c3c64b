/*
 * Maps layouts to their words and back, and tells a table's layout by putting its first lines
 * through separate tests: an own keyword on some line, a wavelength header split at commas, the
 * same line split at tabs, and the fixed10 shape. detect_layout runs all four even after one
 * succeeds, since a second success is what makes the answer ambiguous. Nothing is kept between
 * calls.
 */
#include "tools/table/table_layout.h"

#include <algorithm>
#include <array>

#include "tools/line_list/typed_words.h"
#include "tools/table/delimited_table.h"
#include "tools/table/fixed10_table.h"

namespace ewdeck::tools {

namespace {

// Indexed by the enum's value in both directions, so the order must stay that of TableLayout's
// enumerators.
constexpr std::array<std::string_view, 4> layout_names = {"own", "csv", "tsv", "fixed10"};

constexpr std::array<std::string_view, 9> own_keywords = {"star",    "vtur",      "prof",  "aver", "curv",
                                                          "columns", "tolerance", "units", "model"};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

bool blank_line(std::string_view line) noexcept { return std::all_of(line.begin(), line.end(), is_blank); }

// A line of the own format's keywords: its first word, before any comment.
bool has_own_keyword(std::string_view line) {
  // Leading blanks are skipped and '#' ends the word: "  Star#x" gives "star", while "# star"
  // gives an empty word, which is no keyword.
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end]) && line[end] != '#') ++end;
  const std::string first = lowercase(line.substr(start, end - start));
  return std::ranges::find(own_keywords, first) != own_keywords.end();
}

// A title line, then rows of 10-column fields, and nothing else.
bool reads_as_fixed10(std::span<const std::string> lines) {
  // A first line that is itself a row means there is no title, which rules the layout out.
  if (lines.empty() || reads_as_fixed10_row(lines.front())) return false;
  std::size_t rows = 0;
  for (const std::string& line : lines.subspan(1)) {
    if (blank_line(line)) continue;
    if (!reads_as_fixed10_row(line)) return false;
    ++rows;
  }
  // A title with only blank lines after it is not enough.
  return rows != 0;
}

}  // namespace

std::string_view layout_name(TableLayout layout) noexcept { return layout_names[static_cast<std::size_t>(layout)]; }

std::optional<TableLayout> layout_named(std::string_view word) noexcept {
  for (std::size_t i = 0; i < layout_names.size(); ++i) {
    if (layout_names[i] == word) return static_cast<TableLayout>(i);
  }
  return std::nullopt;
}

bool is_wavelength_name(std::string_view cell) noexcept { return header_column(cell) == HeaderColumn::wavelength; }

bool names_wavelength(std::string_view header, char separator) {
  const std::vector<std::string> cells = header_cells(header, separator);
  // Two cells at least, so a line that the separator does not split is not taken for a header.
  return cells.size() >= 2 && std::ranges::any_of(cells, [](const std::string& c) { return is_wavelength_name(c); });
}

LayoutGuess detect_layout(std::span<const std::string> lines) {
  std::vector<std::string> sample(lines.begin(), lines.end());
  // Left in place, the mark would stick to the first word and hide a keyword or a column name.
  if (!sample.empty() && sample.front().starts_with(byte_order_mark)) {
    sample.front().erase(0, byte_order_mark.size());
  }
  for (std::string& line : sample) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  const bool own = std::ranges::any_of(sample, [](const std::string& line) { return has_own_keyword(line); });
  std::vector<TableLayout> others;
  const auto header = std::ranges::find_if(sample, [](const std::string& line) { return !blank_line(line); });
  if (header != sample.end()) {
    if (names_wavelength(*header, ',')) others.push_back(TableLayout::csv);
    if (names_wavelength(*header, '\t')) others.push_back(TableLayout::tsv);
  }
  if (reads_as_fixed10(sample)) others.push_back(TableLayout::fixed10);

  // Own needs no keyword to be chosen here, so an empty sample is own too.
  if (others.empty()) return {TableLayout::own, {}};
  if (!own && others.size() == 1) return {others.front(), {}};
  // Two or more layouts fit: `layout` stays empty and the names are joined, as "own or csv" for a
  // keyword line in a comma table.
  LayoutGuess guess;
  if (own) guess.candidates = "own";
  for (const TableLayout layout : others) {
    if (!guess.candidates.empty()) guess.candidates += " or ";
    guess.candidates += layout_name(layout);
  }
  return guess;
}

}  // namespace ewdeck::tools
