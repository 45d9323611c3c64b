// What a tool says of a table row: its wavelengths in its own units, a
// search that takes no record (no record matches it, or the search stops at
// an unreadable one), the nearest records of its code and the hint of a table
// in Angstrom. `build`, `answers` and `find --table` name rows alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/table/list_survey.h"
#include "tools/table/measured_line.h"
#include "tools/table/table_pass.h"

namespace ewdeck::tools {

// "no record of code CODE within TOL of WL in LIST", the row as written.
std::string not_found_text(const MeasuredLine& row, std::string_view list);

// "a session's search for this line stops with error 64 at PLACE: WHY", the
// unreadable record of a stopped `outcome` and, when it can be told, its field.
std::string stopped_text(const RowOutcome& outcome, std::string_view list);

// A wavelength or a distance in nanometres as the row's own units give it,
// to the list's four decimals of a nanometre: "450.2093 nm", "4502.093 A".
std::string in_row_units(double nm, const MeasuredLine& row);

// The row's wavelength (column 0) or tolerance (column 1) as the table writes
// it, its unit named when it is not the session's own: "4502.14 A", "450.214".
std::string written_wavelength(const MeasuredLine& row, std::size_t column);

// "; nearest of that code: record N at W below, record M at V above", or
// "; no record of the list has that code".
std::string nearest_of_code(const NearestOfCode& nearest, const MeasuredLine& row);

// The hint when rows not found lie outside the list's wavelength range by
// about a factor of ten, as a table in Angstrom without its units line does;
// empty otherwise.
// `remedy` says how the table says its units.
inline constexpr std::string_view units_line_remedy = "add the line 'units A mA' before its rows";
inline constexpr std::string_view units_option_remedy = "give --units A,mA";
std::string angstrom_hint(const ListSurvey& survey, const std::vector<const MeasuredLine*>& rows,
                          std::string_view remedy = units_line_remedy);

}  // namespace ewdeck::tools
