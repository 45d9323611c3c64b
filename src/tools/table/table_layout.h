// The layouts a table of measured lines may come in: the own format of
// keyword lines and rows, comma or tab separated columns named by a header
// row, and the fields of 10 columns that equivalent-width codes read. Which
// one a file is in is named on the command line or told from its first
// lines, never guessed when two would fit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ewdeck::tools {

enum class TableLayout { own, csv, tsv, fixed10 };

// "own", "csv", "tsv", "fixed10".
std::string_view layout_name(TableLayout layout) noexcept;

// The layout a word names; nothing for any other word.
std::optional<TableLayout> layout_named(std::string_view word) noexcept;

// How many of a table's first lines are looked at to tell its layout.
inline constexpr std::size_t layout_sample_lines = 16;

struct LayoutGuess {
  std::optional<TableLayout> layout;  // none: more than one layout reads the lines
  std::string candidates;             // when none: the layouts that do, as "own or fixed10"
};

// The layout of a table whose first lines are `lines` (at most
// layout_sample_lines of them): csv or tsv when the first line that is not
// blank is a header row naming a wavelength column, fixed10 when a title
// line is followed by rows of 10-column fields only, own otherwise (so that
// a malformed table of the own format is named as it always was). A table
// that also has a line of the own format's keywords reads as two layouts.
LayoutGuess detect_layout(std::span<const std::string> lines);

// Whether a header row, split at every `separator` (quotes of csv taken off),
// has a cell naming the wavelength.
bool names_wavelength(std::string_view header, char separator);

// Whether a text is one of the names a wavelength column goes by
// (wavelength, wl, wave, lambda, in any case).
bool is_wavelength_name(std::string_view cell) noexcept;

}  // namespace ewdeck::tools
