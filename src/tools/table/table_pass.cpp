#include "tools/table/table_pass.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "deck/line_search.h"
#include "textio/record_pass.h"
#include "textio/unchanged_pass.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/table/candidate_rows.h"
#include "tools/table/wavelength_prefilter.h"

namespace ewdeck::tools {

namespace {

// Each row's first match in one piece of the list, and the piece's first
// unreadable record, numbered from the piece's first record. Nothing after
// the first unreadable record counts: every row unresolved by then stops
// there, as its search would.
struct PieceOutcome {
  std::vector<RowOutcome> rows;
  RowOutcome stop;  // found: not used; stopped: the unreadable record
};

// One pass over every piece at once: a record is tested against all rows
// the piece has not matched yet. A piece is read only as far as it matters:
// to its first unreadable record, or to the record that gives the last of
// its rows its first match; whatever follows, in it or in a later piece,
// cannot change an outcome, so the pass ends there.
class TableVisitor final : public textio::RecordVisitor {
 public:
  explicit TableVisitor(const std::vector<MeasuredLine>& rows) : rows_(rows), candidates_(rows), prefilter_(rows) {}

  void visit(std::size_t piece, textio::PieceRecords& records, std::int64_t limit) override {
    PieceOutcome& found = *(pieces_[piece] = std::make_unique<PieceOutcome>());
    found.rows.resize(rows_.size());
    std::size_t left = rows_.size();
    RecordKeyReader reading;
    textio::PieceRecords::Record record;
    while (left > 0 && records.records() < limit && records.next(record)) {
      // Most records are passed over on their wavelength's characters alone.
      if (record.plain && prefilter_.cannot_match(record.chars)) continue;
      const std::int64_t number = records.records();
      if (!reading.read_key(record.chars, record.plain)) {
        found.stop = {RowOutcome::Kind::stopped, number, std::string(record.chars)};
        records.end_pass();
        return;
      }
      candidates_.for_each(reading.WL(), reading.CODE(), [&](std::size_t i) {
        const MeasuredLine& row = rows_[i];
        RowOutcome& outcome = found.rows[i];
        if (outcome.kind != RowOutcome::Kind::not_found ||
            !deck::line_matches(reading.WL(), row.WLOBS, row.WLTOL, reading.CODE(), row.CODE1)) {
          return;
        }
        outcome = {RowOutcome::Kind::found, number, std::string(record.chars)};
        --left;
      });
    }
    if (left == 0) records.end_pass();
  }

  PieceOutcome& piece(std::size_t i) { return *pieces_[i]; }

 private:
  const std::vector<MeasuredLine>& rows_;
  const CandidateRows candidates_;
  const WavelengthPrefilter prefilter_;
  std::unique_ptr<PieceOutcome> pieces_[textio::max_pass_pieces];
};

// One pass for the whole table, from where the list stands. In file order,
// a row's first piece with a match gives its record, unless an earlier piece
// stopped on an unreadable record first.
std::vector<RowOutcome> search_table_once(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                          const textio::ScanOptions& options) {
  std::vector<RowOutcome> outcomes(rows.size());
  if (rows.empty()) return outcomes;
  const std::int64_t limit = std::min<std::int64_t>(options.limit, deck::max_records_per_search);
  TableVisitor visitor(rows);
  const RecordKeyReader layout;
  const textio::PassResult pass = textio::pass_records(units, line_list_unit, layout.plain_check(), visitor,
                                                       textio::PassLimit{limit, true}, options);

  std::vector<bool> settled(rows.size(), false);
  for (const textio::PassPiece& piece : pass.pieces) {
    PieceOutcome& found = visitor.piece(piece.piece);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      RowOutcome& outcome = found.rows[i];
      if (settled[i] || outcome.kind == RowOutcome::Kind::not_found) continue;
      outcomes[i] = std::move(outcome);
      outcomes[i].record += piece.before;
      settled[i] = true;
    }
    if (found.stop.kind != RowOutcome::Kind::stopped) continue;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (settled[i]) continue;
      outcomes[i] = found.stop;
      outcomes[i].record += piece.before;
    }
    break;
  }
  return outcomes;
}

}  // namespace

// As a session's search reads the list: again when it changed during the
// pass, and a stop on an unreadable record confirmed by a second pass
// (unchanged_pass.h).
std::vector<RowOutcome> search_table(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                     const textio::ScanOptions& options) {
  return textio::unchanged_pass(
      units, line_list_unit, deck::max_passes_per_search, [&] { return search_table_once(units, rows, options); },
      [](const std::vector<RowOutcome>& outcomes) -> textio::UnreadableStop {
        for (const RowOutcome& outcome : outcomes) {
          if (outcome.kind == RowOutcome::Kind::stopped) return std::pair{outcome.record, outcome.text};
        }
        return std::nullopt;
      });
}

}  // namespace ewdeck::tools
