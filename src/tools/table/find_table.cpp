#include "tools/table/find_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "textio/exit_status.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/shown_text.h"
#include "tools/listing/listing_writer.h"
#include "tools/table/line_table.h"
#include "tools/table/list_survey.h"
#include "tools/table/row_search_report.h"
#include "tools/table/table_list.h"
#include "tools/table/table_pass.h"
#include "tools/table/table_reading.h"

namespace ewdeck::tools {

int find_table(textio::Units& units, std::string_view table_file, std::optional<std::string_view> file,
               std::ostream& out, std::ostream& err, const textio::ScanOptions& options,
               const TableOptions& table_options, ListingFormat format) {
  const std::optional<LineTable> read = read_table(units, table_file, TableUse::dry_run, table_options, err);
  if (!read) return textio::exit_code(textio::ExitStatus::table_error);
  const LineTable& table = *read;
  err << table_warning_lines(table);
  err << table_error_lines(table);
  const std::vector<MeasuredLine> lines = table_rows(table);
  if (lines.empty() && table.errors.empty()) {
    // Nothing to look up is not "every line found": most likely the wrong
    // file, or a night not yet typed in. The list is not needed to say so.
    err << diagnostic(table.path, Severity::error, "no measured lines (only comments and blank lines)") << '\n';
    return textio::exit_code(textio::ExitStatus::table_error);
  }
  open_table_list(units, file, err);
  const textio::UnitMark start = units.mark(line_list_unit);
  const TableMatches matched = match_table(units, lines, TableScan::every_match, options);
  const std::int64_t first_unreadable = matched.first_unreadable;
  // Why rows are not found, when the list can say it: read once more, for them alone.
  std::vector<const MeasuredLine*> unmatched;
  if (first_unreadable == 0) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!matched.reached(i)) unmatched.push_back(&lines[i]);
    }
  }
  ListSurvey survey;
  if (!unmatched.empty() && units.find(line_list_unit)->regular) survey = survey_list(units, start, unmatched, options);

  // The rows are shown as the table writes them; a table in Angstrom says so
  // in the heading.
  const bool angstrom =
      !lines.empty() && std::all_of(lines.begin(), lines.end(), [](const MeasuredLine& l) { return l.angstrom; });
  const std::array<std::string_view, 6> columns{"row",
                                                angstrom ? "wl (A)" : "wavelength",
                                                angstrom ? "tol (A)" : "tolerance",
                                                angstrom ? "ew (mA)" : "ew",
                                                "code",
                                                "outcome"};
  const bool as_text = format == ListingFormat::text;
  // As data the rows alone go to standard output; what is said of them goes with the diagnostics.
  std::ostream& said = as_text ? out : err;
  std::optional<ListingWriter> data;
  if (as_text) {
    char heading[96];
    std::snprintf(heading, sizeof heading, "%6s %11s %11s %11s %11s  %s\n", columns[0].data(), columns[1].data(),
                  columns[2].data(), columns[3].data(), columns[4].data(), columns[5].data());
    out << heading;
  } else {
    data.emplace(out, format, columns);
  }
  std::uint64_t found = 0;
  std::uint64_t ambiguous = 0;
  std::uint64_t missing = 0;
  std::uint64_t stopped = 0;
  std::size_t session_end = 0;  // the first row a session in table order does not get past
  bool session_stops = false;   // ... because the run stops there with error 64
  std::string outcome_text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const MeasuredLine& line = lines[i];
    const TableRowMatches& outcome = matched.rows[i];
    outcome_text.clear();
    const bool reached = matched.reached(i);
    if (reached) {
      ++found;
      outcome_text += "found, record " + std::to_string(outcome.first);
      if (outcome.matches > 1) {
        ++ambiguous;
        outcome_text += "; " + counted(outcome.matches - 1, "other record matches", "other records match");
        // Which one is taken matters when another lies nearer: a session
        // takes the first match, not the nearest.
        const double taken = wavelength_distance(outcome.first_wl, line);
        const double other = wavelength_distance(outcome.other_wl, line);
        outcome_text += " (" + in_row_units(taken, line) + " away; the nearest other, record " +
                        std::to_string(outcome.other) + ", " + in_row_units(other, line) + " away" +
                        (other < taken ? ": nearer" : "") + ')';
      }
    } else if (first_unreadable != 0) {
      ++stopped;
      outcome_text += "error 64 at record " + std::to_string(first_unreadable) + ", which cannot be read";
    } else {
      outcome_text += "not found";
      if (!survey.rows.empty()) outcome_text += nearest_of_code(survey.rows[missing], line);
      ++missing;
    }
    if (as_text) {
      // The columns as written (a session read them so, a terminal must not act on them).
      char number[32];
      std::snprintf(number, sizeof number, "%6zu", line.row);
      out << number;
      for (const std::string& column : line.written) {
        const std::string text = shown_text(column, false);
        out << ' ' << std::string(text.size() < 11 ? 11 - text.size() : 0, ' ') << text;
      }
      out << "  " << outcome_text << '\n';
    } else {
      data->number(static_cast<std::uint64_t>(line.row));
      for (const std::string& column : line.written) data->number(column);
      data->text(outcome_text).end_row();
    }
    if (!reached && session_end == 0) {
      session_end = line.row;
      session_stops = first_unreadable != 0;
    }
  }
  if (data) data->finish();

  if (const std::string hint =
          angstrom_hint(survey, unmatched, table.units_in_lines ? units_line_remedy : units_option_remedy);
      !hint.empty()) {
    err << diagnostic(table.path, Severity::warning, hint) << '\n';
  }
  said << table.path << ": " << counted(lines.size(), "line", "lines") << ", " << found << " found (" << ambiguous
       << " ambiguous), " << missing << " not found, " << stopped << " stopped by an unreadable record";
  if (!table.errors.empty()) said << ", " << counted(table.errors.size(), "malformed row", "malformed rows");
  said << "; ";
  if (session_end == 0 && !table.errors.empty()) {
    // Not "every line": the rows that could not be read are lines too.
    said << "a session finds every other line; correct the "
         << (table.errors.size() == 1 ? "malformed row" : "malformed rows") << " first\n";
  } else if (session_end == 0) {
    said << "a session finds every line\n";
  } else if (session_stops) {
    said << "a session entering them in order stops with error 64 at row " << session_end << '\n';
  } else {
    said << "a session entering them in order ends its line data at row " << session_end << '\n';
  }
  if (!table.errors.empty()) return textio::exit_code(textio::ExitStatus::table_error);
  return textio::exit_code(session_end == 0 ? textio::ExitStatus::success : textio::ExitStatus::negative_result);
}

}  // namespace ewdeck::tools
