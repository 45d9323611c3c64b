#include "tools/table/table_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "deck/line_search.h"
#include "textio/record_pass.h"
#include "textio/unchanged_pass.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/table/candidate_rows.h"
#include "tools/table/wavelength_prefilter.h"

namespace ewdeck::tools {

namespace {

// Offers a match to a row's matches, in file order: the first one is the
// first match, every later one an other match, the nearest kept (the first
// of equals). Returns whether the row now has a match at its very
// wavelength, so that no later record can be nearer.
bool offer_match(TableRowMatches& row, const MeasuredLine& line, std::int64_t number, float WL) {
  if (row.first == 0) {
    row.first = number;
    row.first_wl = WL;
  } else if (row.other == 0 || wavelength_distance(WL, line) < wavelength_distance(row.other_wl, line)) {
    row.other = number;
    row.other_wl = WL;
  }
  return wavelength_distance(WL, line) == 0.0;
}

// The matches of one piece of the list, its records numbered from the
// piece's first.
struct PieceMatches {
  std::vector<TableRowMatches> rows;
  std::int64_t first_unreadable = 0;
  std::string unreadable_text;
};

// One pass over every piece at once: a record is tested against the rows
// whose window holds its wavelength, most records being passed over on their
// wavelength's characters alone.
class TableVisitor final : public textio::RecordVisitor {
 public:
  TableVisitor(const std::vector<MeasuredLine>& rows, TableScan scan)
      : rows_(rows), scan_(scan), candidates_(rows), prefilter_(rows) {}

  void visit(std::size_t piece, textio::PieceRecords& records, std::int64_t limit) override {
    PieceMatches& found = *(pieces_[piece] = std::make_unique<PieceMatches>());
    found.rows.resize(rows_.size());
    // The scan is chosen once a piece, so that its record loop tests nothing
    // the other scan needs.
    if (scan_ == TableScan::first_matches) {
      read<TableScan::first_matches>(found, records, limit);
    } else {
      read<TableScan::every_match>(found, records, limit);
    }
  }

  PieceMatches& piece(std::size_t i) { return *pieces_[i]; }

 private:
  // A first_matches piece is read only as far as it matters: to its first
  // unreadable record, or to the record that gives the last of its rows a
  // match at its very wavelength; whatever follows, in it or in a later
  // piece, cannot change an outcome nor be nearer, so the pass ends there.
  //
  // The answer kept for the last eight characters asked about pays only in
  // a list in wavelength order, where dozens of records in a row begin
  // alike; out of order it is asked and stored for nothing on every record.
  // So the records go by in stretches, the first few of each read keeping
  // the answer and counting how often it held, the rest read the way that
  // paid. Either way every record gets the same answer.
  template <TableScan scan>
  void read(PieceMatches& found, textio::PieceRecords& records, std::int64_t limit) {
    Reading<scan> reading(found, records, rows_.size());
    while (!reading.done() && records.records() < limit) {
      const std::int64_t start = records.records();
      const std::int64_t held =
          read_stretch<scan, Kept::counted>(reading, std::min(limit, start + table_sample_records));
      if (reading.done()) break;
      const std::int64_t stretch_end = std::min(limit, start + table_stretch_records);
      if (2 * held >= table_sample_records) {
        read_stretch<scan, Kept::asked>(reading, stretch_end);
      } else {
        read_stretch<scan, Kept::not_asked>(reading, stretch_end);
      }
    }
    if (scan == TableScan::first_matches && reading.left == 0) records.end_pass();
  }

  // What a piece's records are read into, from one stretch to the next.
  template <TableScan scan>
  struct Reading {
    static constexpr bool first_only = scan == TableScan::first_matches;
    Reading(PieceMatches& into, textio::PieceRecords& from, std::size_t rows)
        : found(into), records(from), left(rows), settled(first_only ? rows : 0, 0) {}
    bool done() const noexcept { return ended || (first_only && left == 0); }

    PieceMatches& found;
    textio::PieceRecords& records;
    std::size_t left;           // rows without a match at their wavelength yet
    std::vector<char> settled;  // ... and which have one (first_matches)
    RecordKeyReader key;
    WavelengthPrefilter::Recent recent;
    bool ended = false;  // the piece's end, or (first_matches) its first unreadable record
  };

  // How a stretch uses the answer kept: asks it, asks it and counts the
  // records it held for, or leaves it.
  enum class Kept { asked, counted, not_asked };

  // Reads the records before record number `end` (or to the piece's end);
  // returns how many the answer kept held for (Kept::counted), else 0.
  template <TableScan scan, Kept kept>
  std::int64_t read_stretch(Reading<scan>& reading, std::int64_t end) {
    textio::PieceRecords& records = reading.records;
    std::int64_t held = 0;
    textio::PieceRecords::Record record;
    while (records.records() < end) {
      if (!records.next(record)) {
        reading.ended = true;
        break;
      }
      if (record.plain) {
        if constexpr (kept == Kept::counted) {
          // The answer kept is replaced only when it does not hold.
          const std::uint64_t text = reading.recent.text;
          const bool passed_over = prefilter_.cannot_match(record.chars, reading.recent);
          held += reading.recent.text == text ? 1 : 0;
          if (passed_over) continue;
        } else if constexpr (kept == Kept::asked) {
          if (prefilter_.cannot_match(record.chars, reading.recent)) continue;
        } else {
          if (prefilter_.cannot_match(record.chars)) continue;
        }
      }
      if (!take<scan>(reading, record)) {
        reading.ended = true;
        break;
      }
    }
    return held;
  }

  // Tests one record the prefilter let through against its candidate rows;
  // false when the piece is to be read no further (first_matches: an
  // unreadable record, or every row settled).
  template <TableScan scan>
  bool take(Reading<scan>& reading, const textio::PieceRecords::Record& record) {
    constexpr bool first_only = scan == TableScan::first_matches;
    PieceMatches& found = reading.found;
    RecordKeyReader& key = reading.key;
    const std::int64_t number = reading.records.records();
    if (!key.read_key(record.chars, record.plain)) {
      if (found.first_unreadable == 0) {
        found.first_unreadable = number;
        found.unreadable_text.assign(record.chars);
      }
      if constexpr (first_only) {
        reading.records.end_pass();
        return false;
      }
      return true;
    }
    candidates_.for_each(key.WL(), key.CODE(), [&](std::size_t i) {
      TableRowMatches& row = found.rows[i];
      if constexpr (first_only) {
        if (reading.settled[i] != 0) return;
      }
      const MeasuredLine& line = rows_[i];
      if (!deck::line_matches(key.WL(), line.WLOBS, line.WLTOL, key.CODE(), line.CODE1)) return;
      if constexpr (first_only) {
        if (row.first == 0) row.text.assign(record.chars);
      }
      const bool exact = offer_match(row, line, number, key.WL());
      if constexpr (first_only) {
        if (exact) {
          reading.settled[i] = 1;
          --reading.left;
        }
      }
      ++row.matches;
    });
    return !first_only || reading.left > 0;
  }

  const std::vector<MeasuredLine>& rows_;
  const TableScan scan_;
  const CandidateRows candidates_;
  const WavelengthPrefilter prefilter_;
  std::unique_ptr<PieceMatches> pieces_[textio::max_pass_pieces];
};

// One pass for the whole table, from where the list stands, the pieces
// joined in file order: a row's first piece with a match gives its record,
// and the first piece with an unreadable record the list's first.
TableMatches match_table_once(textio::Units& units, const std::vector<MeasuredLine>& rows, TableScan scan,
                              const textio::ScanOptions& options) {
  TableMatches table;
  table.rows.resize(rows.size());
  // A build with no row reads nothing; find --table reads the list even so,
  // and reports a list it cannot read.
  if (rows.empty() && scan == TableScan::first_matches) return table;
  const std::int64_t limit = std::min<std::int64_t>(options.limit, deck::max_records_per_search);
  TableVisitor visitor(rows, scan);
  const RecordKeyReader layout;
  const textio::PassResult pass = textio::pass_records(units, line_list_unit, layout.plain_check(), visitor,
                                                       textio::PassLimit{limit, true}, options);
  for (const textio::PassPiece& piece : pass.pieces) {
    PieceMatches& found = visitor.piece(piece.piece);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      TableRowMatches& here = found.rows[i];
      TableRowMatches& row = table.rows[i];
      if (row.first == 0 && here.first != 0) row.text = std::move(here.text);
      if (here.first != 0) offer_match(row, rows[i], piece.before + here.first, here.first_wl);
      if (here.other != 0) offer_match(row, rows[i], piece.before + here.other, here.other_wl);
      row.matches += here.matches;
    }
    if (table.first_unreadable == 0 && found.first_unreadable != 0) {
      table.first_unreadable = piece.before + found.first_unreadable;
      table.unreadable_text = std::move(found.unreadable_text);
    }
  }
  return table;
}

// The rows a pass did not find, each with what it did find of them, and the
// unreadable record that stopped them, if any: a second pass must give the
// same to be believed.
struct RowsNotFound {
  struct Row {
    std::size_t row;
    std::int64_t first;
    std::int64_t other;
    std::uint64_t matches;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  std::int64_t first_unreadable = 0;
  std::string unreadable_text;
  friend bool operator==(const RowsNotFound&, const RowsNotFound&) = default;
};

}  // namespace

// A row not found fails a build and is what a session's search ends its line
// data on, and a tear can make it up: it is believed only when a second pass
// does not find it either (unchanged_pass.h). Rows found are taken at once,
// as a session's search takes its match.
TableMatches match_table(textio::Units& units, const std::vector<MeasuredLine>& rows, TableScan scan,
                         const textio::ScanOptions& options) {
  return textio::unchanged_pass(
      units, line_list_unit, deck::max_passes_per_search, [&] { return match_table_once(units, rows, scan, options); },
      [](const TableMatches& table) -> std::optional<RowsNotFound> {
        std::optional<RowsNotFound> missed;
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
          if (table.reached(i)) continue;
          if (!missed) missed.emplace();
          const TableRowMatches& row = table.rows[i];
          missed->rows.push_back({i, row.first, row.other, row.matches});
        }
        // An unreadable record after every row's first match stops no search.
        if (missed) {
          missed->first_unreadable = table.first_unreadable;
          missed->unreadable_text = table.unreadable_text;
        }
        return missed;
      });
}

std::vector<RowOutcome> search_table(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                     const textio::ScanOptions& options) {
  TableMatches table = match_table(units, rows, TableScan::first_matches, options);
  std::vector<RowOutcome> outcomes(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TableRowMatches& row = table.rows[i];
    if (table.reached(i)) {
      outcomes[i] = {RowOutcome::Kind::found, row.first, std::move(row.text), row.first_wl, 0, 0.0F};
      // Only a match before the first unreadable record is one a session could take.
      const bool other_read = table.first_unreadable == 0 || row.other < table.first_unreadable;
      if (row.other != 0 && other_read &&
          wavelength_distance(row.other_wl, rows[i]) < wavelength_distance(row.first_wl, rows[i])) {
        outcomes[i].nearer = row.other;
        outcomes[i].nearer_wavelength = row.other_wl;
      }
    } else if (table.first_unreadable != 0) {
      outcomes[i] = {RowOutcome::Kind::stopped, table.first_unreadable, table.unreadable_text, 0.0F, 0, 0.0F};
    }
  }
  return outcomes;
}

}  // namespace ewdeck::tools
