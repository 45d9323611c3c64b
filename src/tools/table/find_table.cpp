#include "tools/table/find_table.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "textio/exit_status.h"
#include "textio/record_pass.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/line_list/shown_text.h"
#include "tools/table/candidate_rows.h"
#include "tools/table/line_table.h"
#include "tools/table/wavelength_prefilter.h"

namespace ewdeck::tools {

namespace {

constexpr auto max_searched = static_cast<std::uint64_t>(deck::max_records_per_search);

}  // namespace

namespace {

// Each row's first match and match count in one piece of the list, and the
// piece's first unreadable record, numbered from the piece's first record.
struct RowMatches {
  std::uint64_t first = 0;
  std::uint64_t matches = 0;
};
struct TablePiece {
  std::vector<RowMatches> rows;
  std::uint64_t first_unreadable = 0;
};

class TableVisitor final : public textio::RecordVisitor {
 public:
  TableVisitor(const std::vector<MeasuredLine>& lines, const CandidateRows& candidates)
      : lines_(lines), candidates_(candidates), prefilter_(lines) {}

  void visit(std::size_t piece, textio::PieceRecords& records, std::int64_t limit) override {
    TablePiece& found = *(pieces_[piece] = std::make_unique<TablePiece>());
    found.rows.resize(lines_.size());
    RecordKeyReader reading;
    textio::PieceRecords::Record record;
    while (records.records() < limit && records.next(record)) {
      // A plain record is readable: one whose wavelength no row can match is done with.
      if (record.plain && prefilter_.cannot_match(record.chars)) continue;
      const auto number = static_cast<std::uint64_t>(records.records());
      if (!reading.read_key(record.chars, record.plain)) {
        if (found.first_unreadable == 0) found.first_unreadable = number;
        continue;
      }
      candidates_.for_each(reading.WL(), reading.CODE(), [&](std::size_t row) {
        const MeasuredLine& line = lines_[row];
        if (!deck::line_matches(reading.WL(), line.WLOBS, line.WLTOL, reading.CODE(), line.CODE1)) return;
        RowMatches& outcome = found.rows[row];
        if (outcome.first == 0) outcome.first = number;
        ++outcome.matches;
      });
    }
  }

  const TablePiece& piece(std::size_t i) const { return *pieces_[i]; }

 private:
  const std::vector<MeasuredLine>& lines_;
  const CandidateRows& candidates_;
  const WavelengthPrefilter prefilter_;
  std::unique_ptr<TablePiece> pieces_[textio::max_pass_pieces];
};

}  // namespace

int find_table(textio::Units& units, std::string_view table_file, std::optional<std::string_view> file,
               std::ostream& out, std::ostream& err, const textio::ScanOptions& options) {
  const LineTable table = read_line_table(units, table_file, TableUse::dry_run);
  err << table_error_lines(table);
  const std::vector<MeasuredLine> lines = table_rows(table);
  if (lines.empty() && table.errors.empty()) {
    // Nothing to look up is not "every line found": most likely the wrong
    // file, or a night not yet typed in. The list is not needed to say so.
    err << diagnostic(table.path, Severity::error, "no measured lines (only comments and blank lines)") << '\n';
    return textio::exit_code(textio::ExitStatus::table_error);
  }
  open_line_list(units, file);

  const CandidateRows candidates(lines);
  TableVisitor visitor(lines, candidates);
  ListStamp records(units);  // the list's stamp, before the first record
  const RecordKeyReader layout;
  const textio::PassResult pass =
      textio::pass_records(units, line_list_unit, layout.plain_check(), visitor,
                           textio::PassLimit{static_cast<std::int64_t>(max_searched), true}, options);
  records.confirm_unchanged();

  // The pieces joined in file order, their record numbers counted on.
  std::vector<RowMatches> outcomes(lines.size());
  std::uint64_t first_unreadable = 0;
  for (const textio::PassPiece& piece : pass.pieces) {
    const TablePiece& found = visitor.piece(piece.piece);
    const auto before = static_cast<std::uint64_t>(piece.before);
    if (first_unreadable == 0 && found.first_unreadable != 0) first_unreadable = before + found.first_unreadable;
    for (std::size_t row = 0; row < outcomes.size(); ++row) {
      const RowMatches& here = found.rows[row];
      if (outcomes[row].first == 0 && here.first != 0) outcomes[row].first = before + here.first;
      outcomes[row].matches += here.matches;
    }
  }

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
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const MeasuredLine& line = lines[i];
    const RowMatches& outcome = outcomes[i];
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

  out << table.path << ": " << counted(lines.size(), "line", "lines") << ", " << found << " found (" << ambiguous
      << " ambiguous), " << missing << " not found, " << stopped << " stopped by an unreadable record";
  if (!table.errors.empty()) out << ", " << counted(table.errors.size(), "malformed row", "malformed rows");
  out << "; ";
  if (session_end == 0 && !table.errors.empty()) {
    // Not "every line": the rows that could not be read are lines too.
    out << "a session finds every other line; correct the "
        << (table.errors.size() == 1 ? "malformed row" : "malformed rows") << " first\n";
  } else if (session_end == 0) {
    out << "a session finds every line\n";
  } else if (session_stops) {
    out << "a session entering them in order stops with error 64 at row " << session_end << '\n';
  } else {
    out << "a session entering them in order ends its line data at row " << session_end << '\n';
  }
  if (!table.errors.empty()) return textio::exit_code(textio::ExitStatus::table_error);
  return textio::exit_code(session_end == 0 ? textio::ExitStatus::success : textio::ExitStatus::negative_result);
}

}  // namespace ewdeck::tools
