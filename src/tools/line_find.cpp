#include "tools/line_find.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/output_editing.h"
#include "tools/field_diagnosis.h"
#include "tools/line_list_file.h"
#include "tools/line_list_reading.h"
#include "tools/shown_text.h"
#include "tools/table_candidates.h"

namespace ewdeck::tools {

namespace {

constexpr auto max_searched = static_cast<std::uint64_t>(deck::max_records_per_search);

// A table the dry run cannot take as it is: a malformed row, or no row at all.
constexpr int table_error_status = 3;

// One record as a row of the listing: a mark, the record number and the
// fields that tell lines apart, each edited from its exact binary value.
constexpr auto listing_row =
    textio::field_list<"A1,I9,F11.4,F7.2,I7,F8.3,F13.3,F5.1,1X,A10,F13.3,F5.1,1X,A10,3F7.2,F7.3">;

struct Column {
  std::string_view name;
  std::size_t width;
  bool text;
};
constexpr Column listing_columns[] = {
    {"record", 10, false}, {"WL", 11, false},    {"CODE", 7, false},   {"NELION", 7, false}, {"GFLOG", 8, false},
    {"E", 13, false},      {"XJ", 5, false},     {"LABEL", 11, true},  {"EP", 13, false},    {"XJP", 5, false},
    {"LABELP", 11, true},  {"GAMMAR", 7, false}, {"GAMMAS", 7, false}, {"GAMMAW", 7, false}, {"ALPHA", 7, false},
};

std::string listing_header() {
  std::string header;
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

std::string deck_record_a(const deck::RunState& s) {
  const textio::OutValue values[] = {s.WL, s.GFLOG, s.XJ, s.E, s.XJP, s.EP, s.CODE, s.LABEL.view(), s.LABELP.view()};
  return textio::edit_statement(deck::line_record_a, values).records.front().chars;
}

// The code equality of the match test itself: with equal wavelengths and no
// tolerance only the codes decide.
bool same_code(float CODE, float CODE1) noexcept { return deck::line_matches(0.0F, 0.0F, 0.0F, CODE, CODE1); }

}  // namespace

int find_line(textio::Units& units, const MeasuredLine& line, std::optional<std::string_view> file, std::ostream& out,
              std::ostream& err) {
  const std::string path = open_line_list(units, file);

  LineListReading reading;
  const deck::LineListSieve sieve(line.WLOBS, line.WLTOL, line.CODE1);
  // Before the first match the nearest records of the code are wanted too:
  // only the code bounds which records may matter.
  const deck::LineListSieve code_sieve(line.WLOBS, std::numeric_limits<float>::infinity(), line.CODE1);
  LineListRecords records(units);
  std::uint64_t first = 0;
  std::uint64_t matches = 0;
  std::uint64_t skipped = 0;  // unreadable records after the first match
  std::uint64_t first_skipped = 0;
  deck::RunState taken;
  std::uint64_t below = 0;
  std::uint64_t above = 0;
  deck::RunState nearest_below;
  deck::RunState nearest_above;

  while (records.records_read() < max_searched) {
    const std::optional<std::string_view> record = records.next();
    if (!record) break;
    const std::uint64_t number = records.records_read();
    // Every record must be readable, as the session reads it, and before the
    // first match the nearest ones of the code are wanted; after it only
    // matches are.
    if (reading.cannot_match(*record, first == 0 ? code_sieve : sieve)) continue;
    if (!reading.read_key(*record)) {
      if (first == 0) {
        records.confirm_unchanged();  // a torn read is no record of the list
        err << diagnostic_line(path, number, *diagnose_line_list_record(*record)) << '\n';
        out << path << ": a session stops at record " << number << " with error 64, before any record matches\n";
        return 64;
      }
      if (first_skipped == 0) first_skipped = number;
      ++skipped;
      continue;
    }
    const float WL = reading.WL();
    if (deck::line_matches(WL, line.WLOBS, line.WLTOL, reading.CODE(), line.CODE1)) {
      const deck::RunState& s = reading.read_all(*record);
      if (first == 0) {
        first = number;
        taken = s;
        out << listing_header() << '\n';
      }
      ++matches;
      out << listing_line(number == first ? "*" : " ", number, s) << '\n';
    } else if (first == 0 && !std::isnan(WL) && same_code(reading.CODE(), line.CODE1)) {
      if (WL <= line.WLOBS && (below == 0 || WL > nearest_below.WL)) {
        below = number;
        nearest_below = reading.read_all(*record);
      } else if (WL > line.WLOBS && (above == 0 || WL < nearest_above.WL)) {
        above = number;
        nearest_above = reading.read_all(*record);
      }
    }
  }
  records.confirm_unchanged();  // also when the pass stopped before the end of the list

  if (first != 0) {
    out << path << ": " << counted(matches, "record matches", "records match") << "; a session takes record " << first
        << ", marked *, and writes it to the deck as\n"
        << deck_record_a(taken) << '\n';
    if (skipped != 0) {
      err << warning_line(path, first_skipped,
                          counted(skipped, "unreadable record", "unreadable records") +
                              " from here on not listed: a session takes record " + std::to_string(first) +
                              " and reads no further (ewdeck check names " + (skipped == 1 ? "it" : "them") + ')')
          << '\n';
    }
    return 0;
  }

  out << path << ": no record of code " << shown_text(line.columns[3], false) << " within " << shown_text(line.columns[1], false)
      << " of " << shown_text(line.columns[0], false) << " (" << counted(records.records_read(), "record", "records")
      << " read)";
  if (below == 0 && above == 0) {
    out << "; no record has that code\n";
    return 1;
  }
  out << "; nearest of that code:";
  if (below != 0) out << " below, record " << below << (above != 0 ? ";" : "");
  if (above != 0) out << " above, record " << above;
  out << '\n' << listing_header() << '\n';
  if (below != 0) out << listing_line(" ", below, nearest_below) << '\n';
  if (above != 0) out << listing_line(" ", above, nearest_above) << '\n';
  return 1;
}

int find_table(textio::Units& units, std::string_view table_file, std::optional<std::string_view> file,
               std::ostream& out, std::ostream& err) {
  const MeasuredTable table = read_measured_table(units, table_file);
  for (const MalformedRow& row : table.malformed) {
    err << table.path << ':' << row.row << ": error: " << row.reason << '\n';
  }
  if (table.lines.empty() && table.malformed.empty()) {
    // Nothing to look up is not "every line found": most likely the wrong
    // file, or a night not yet typed in. The list is not needed to say so.
    err << table.path << ": error: no measured lines (only comments and blank lines)\n";
    return table_error_status;
  }
  open_line_list(units, file);

  struct Outcome {
    std::uint64_t first = 0;
    std::uint64_t matches = 0;
  };
  std::vector<Outcome> outcomes(table.lines.size());
  const CandidateRows candidates(table.lines);

  LineListReading reading;
  LineListRecords records(units);
  std::uint64_t first_unreadable = 0;
  while (records.records_read() < max_searched) {
    const std::optional<std::string_view> record = records.next();
    if (!record) break;
    const std::uint64_t number = records.records_read();
    if (!reading.read_key(*record)) {
      if (first_unreadable == 0) first_unreadable = number;
      continue;
    }
    candidates.for_each(reading.WL(), reading.CODE(), [&](std::size_t row) {
      const MeasuredLine& line = table.lines[row];
      if (!deck::line_matches(reading.WL(), line.WLOBS, line.WLTOL, reading.CODE(), line.CODE1)) return;
      Outcome& outcome = outcomes[row];
      if (outcome.first == 0) outcome.first = number;
      ++outcome.matches;
    });
  }
  records.confirm_unchanged();

  char heading[96];
  std::snprintf(heading, sizeof heading, "%6s %11s %11s %11s %11s  %s\n", "row", "wavelength", "tolerance", "ew",
                "code", "outcome");
  out << heading;
  std::uint64_t found = 0;
  std::uint64_t ambiguous = 0;
  std::uint64_t missing = 0;
  std::uint64_t stopped = 0;
  std::size_t session_end = 0;  // the first row a session in table order does not get past
  bool session_stops = false;   // ... because the run stops there with error 64
  for (std::size_t i = 0; i < table.lines.size(); ++i) {
    const MeasuredLine& line = table.lines[i];
    const Outcome& outcome = outcomes[i];
    // The columns as written (a session read them so, a terminal must not act on them).
    char number[32];
    std::snprintf(number, sizeof number, "%6zu", line.row);
    out << number;
    for (const std::string& column : line.columns) {
      const std::string text = shown_text(column, false);
      out << ' ' << std::string(text.size() < 11 ? 11 - text.size() : 0, ' ') << text;
    }
    out << "  ";
    const bool reached = outcome.first != 0 && (first_unreadable == 0 || outcome.first < first_unreadable);
    if (reached) {
      ++found;
      out << "found, record " << outcome.first;
      if (outcome.matches > 1) {
        ++ambiguous;
        out << "; " << counted(outcome.matches - 1, "other record matches", "other records match");
      }
    } else if (first_unreadable != 0) {
      ++stopped;
      out << "error 64 at record " << first_unreadable << ", which cannot be read";
    } else {
      ++missing;
      out << "not found";
    }
    out << '\n';
    if (!reached && session_end == 0) {
      session_end = line.row;
      session_stops = first_unreadable != 0;
    }
  }

  out << table.path << ": " << counted(table.lines.size(), "line", "lines") << ", " << found << " found (" << ambiguous
      << " ambiguous), " << missing << " not found, " << stopped << " stopped by an unreadable record";
  if (!table.malformed.empty()) out << ", " << counted(table.malformed.size(), "malformed row", "malformed rows");
  out << "; ";
  if (session_end == 0 && !table.malformed.empty()) {
    // Not "every line": the rows that could not be read are lines too.
    out << "a session finds every other line; correct the "
        << (table.malformed.size() == 1 ? "malformed row" : "malformed rows") << " first\n";
  } else if (session_end == 0) {
    out << "a session finds every line\n";
  } else if (session_stops) {
    out << "a session entering them in order stops with error 64 at row " << session_end << '\n';
  } else {
    out << "a session entering them in order ends its line data at row " << session_end << '\n';
  }
  if (!table.malformed.empty()) return table_error_status;
  return session_end == 0 ? 0 : 1;
}

}  // namespace ewdeck::tools
