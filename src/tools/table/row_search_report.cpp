/*
 * Turns the outcome of a row's search, and the survey made for rows without a match, into message
 * text. Numbers the user wrote are quoted from `written`, while wavelengths from the list are
 * converted to the row's units. The nearest-record text starts with a semicolon because it
 * continues another message.
 */
#include "tools/table/row_search_report.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "tools/line_list/diagnostics.h"
#include "tools/line_list/field_diagnosis.h"

namespace ewdeck::tools {

std::string not_found_text(const MeasuredLine& row, std::string_view list) {
  return "no record of code " + row.written[3] + " within " + written_wavelength(row, 1) + " of " +
         written_wavelength(row, 0) + " in " + std::string(list);
}

std::string stopped_text(const RowOutcome& outcome, std::string_view list) {
  const auto record = static_cast<std::uint64_t>(outcome.record);
  // Without a diagnosis the message still gives the record's place, only not the field at fault.
  const std::optional<FieldDiagnosis> diagnosis = diagnose_line_list_record(outcome.text);
  const std::string where = diagnosis ? field_place(list, record, *diagnosis) + ": " + field_fault(*diagnosis)
                                      : file_line(list, record) + ", which cannot be read";
  return "a session's search for this line stops with error 64 at " + where;
}

std::string in_row_units(double nm, const MeasuredLine& row) {
  char text[64];
  if (row.angstrom) {
    // One more digit before the point and one fewer after it keep the same resolution: 0.001 A is
    // 0.0001 nm.
    std::snprintf(text, sizeof text, "%.3f A", nm * 10.0);
  } else {
    std::snprintf(text, sizeof text, "%.4f nm", nm);
  }
  return text;
}

std::string written_wavelength(const MeasuredLine& row, std::size_t column) {
  return row.angstrom ? row.written[column] + " A" : row.written[column];
}

std::string nearest_of_code(const NearestOfCode& nearest, const MeasuredLine& row) {
  // Record numbers start at 1, so 0 on both sides means that no record read had the row's code.
  if (nearest.below == 0 && nearest.above == 0) return "; no record of the list has that code";
  std::string text = "; nearest of that code:";
  if (nearest.below != 0) {
    text += " record " + std::to_string(nearest.below) + " at " + in_row_units(nearest.below_wl, row) + " below";
  }
  if (nearest.above != 0) {
    text += std::string(nearest.below != 0 ? "," : "") + " record " + std::to_string(nearest.above) + " at " +
            in_row_units(nearest.above_wl, row) + " above";
  }
  return text;
}

// Expects only rows that were not found, since the text calls them so without checking. One
// suspicious row is enough for a hint.
std::string angstrom_hint(const ListSurvey& survey, const std::vector<const MeasuredLine*>& rows,
                          std::string_view remedy) {
  // With no readable record, `lowest` and `highest` are still their initial zeros and say nothing
  // of the list.
  if (survey.readable == 0) return {};
  std::uint64_t tenfold = 0;
  for (const MeasuredLine* row : rows) {
    const double tenth = static_cast<double>(row->WLOBS) / 10.0;
    // For a list of 300 to 900 nm, a row at 4502.14 counts, as 450.214 lies between 270 and 990; a
    // row at 950 does not, as 95 is too low. Rows in Angstrom are passed over because their WLOBS
    // is already in nanometres.
    if (!row->angstrom && row->WLOBS > survey.highest && tenth >= static_cast<double>(survey.lowest) * 0.9 &&
        tenth <= static_cast<double>(survey.highest) * 1.1) {
      ++tenfold;
    }
  }
  if (tenfold == 0) return {};
  char range[96];
  std::snprintf(range, sizeof range, "%.4f-%.4f nm", static_cast<double>(survey.lowest),
                static_cast<double>(survey.highest));
  return counted(tenfold, "row", "rows") + " not found " + (tenfold == 1 ? "lies" : "lie") +
         " about ten times above the list's wavelengths (" + range + "): the table may be in Angstrom; " +
         std::string(remedy);
}

}  // namespace ewdeck::tools
