#include "tools/check/piece_duplicates.h"

#include <iterator>

namespace ewdeck::tools {

PieceDuplicates::Stretch PieceDuplicates::stretch(std::uint32_t WL) const noexcept {
  Stretch stretch{1, begin_, stop_};
  for (const IndexPoint& point : index_) {
    if (point.WL < WL) {
      stretch.record = point.record;
      stretch.offset = point.offset;
    } else if (point.WL > WL) {
      stretch.stop = point.offset;
      break;
    }
  }
  return stretch;
}

namespace {

// The state of every piece as the decision goes: read in order, or (now or
// when read again) into the table.
struct Piece {
  const PieceDuplicates* duplicates = nullptr;  // null: not read whole
  bool table = false;
};

bool overlap(const PieceDuplicates& a, const PieceDuplicates& b) noexcept {
  return a.lowest_WL() <= b.highest_WL() && b.lowest_WL() <= a.highest_WL();
}

// Whether a piece read into the table (now or when read again: with the
// records it set aside) may share a wavelength with `run`.
bool meets_table(const std::vector<Piece>& pieces, const PieceDuplicates& run) {
  return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& piece) {
    if (!piece.table) return false;
    if (piece.duplicates == nullptr) return true;
    const PieceDuplicates& all = *piece.duplicates;
    return !all.empty_of_all() && &all != &run && all.lowest_of_all() <= run.highest_WL() &&
           run.lowest_WL() <= all.highest_of_all();
  });
}

// The runs in order, in file order, each beginning at or after the last
// wavelength of the one before.
template <typename Runs>
bool follow_one_another(const Runs& runs) {
  const PieceDuplicates* before = nullptr;
  for (const PieceDuplicates* run : runs) {
    if (run->empty()) continue;
    if (before != nullptr && run->lowest_WL() < before->highest_WL()) return false;
    before = run;
  }
  return true;
}

}  // namespace

std::vector<std::size_t> pieces_needing_table(std::span<const PieceDuplicates* const> given, const RunHoldsKey& holds) {
  std::vector<Piece> pieces;
  for (const PieceDuplicates* duplicates : given)
    pieces.push_back(Piece{duplicates, duplicates == nullptr || duplicates->uses_table()});
  auto runs = [&] {
    std::vector<const PieceDuplicates*> in_order;
    for (const Piece& piece : pieces) {
      if (!piece.table) in_order.push_back(piece.duplicates);
    }
    return in_order;
  };

  // Runs that do not follow one another must not overlap.
  if (!follow_one_another(runs())) {
    std::vector<bool> shares(pieces.size(), false);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].table || pieces[i].duplicates->empty()) continue;
      for (std::size_t j = 0; j < pieces.size() && !shares[i]; ++j) {
        shares[i] = j != i && !pieces[j].table && !pieces[j].duplicates->empty() &&
                    overlap(*pieces[i].duplicates, *pieces[j].duplicates);
      }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (shares[i]) pieces[i].table = true;
    }
  }
  // No run may share a wavelength with the table, nor a key with a record
  // set aside; a run taken into the table widens what the others must miss.
  for (bool changed = true; changed;) {
    changed = false;
    for (Piece& piece : pieces) {
      if (!piece.table && !piece.duplicates->empty() && meets_table(pieces, *piece.duplicates)) {
        piece.table = true;
        changed = true;
      }
    }
    if (changed) continue;
    for (const Piece& from : pieces) {
      if (from.table) continue;
      for (const PieceDuplicates::Outlier& outlier : from.duplicates->outliers()) {
        const std::uint32_t WL = DuplicateRecords::key_of(outlier.WL);
        for (std::size_t j = 0; j < pieces.size() && !changed; ++j) {
          const Piece& run = pieces[j];
          if (run.table || run.duplicates->empty() || WL < run.duplicates->lowest_WL() ||
              WL > run.duplicates->highest_WL()) {
            continue;
          }
          if (holds(j, outlier)) {
            pieces[j].table = true;
            changed = true;
          }
        }
        if (changed) break;
      }
      if (changed) break;
    }
  }

  std::vector<std::size_t> again;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].table && given[i] != nullptr && !given[i]->uses_table()) again.push_back(i);
  }
  return again;
}

DuplicateRecords::Result join_piece_duplicates(std::span<const std::pair<PieceDuplicates*, std::uint32_t>> pieces,
                                               std::size_t keep, unsigned threads) {
  std::vector<const PieceDuplicates*> runs;
  for (const auto& [piece, before] : pieces) {
    if (!piece->uses_table()) runs.push_back(piece);
  }
  const bool in_order = follow_one_another(runs);

  const bool any_table =
      std::any_of(pieces.begin(), pieces.end(), [](const auto& piece) { return piece.first->uses_table(); });
  OrderedDuplicateJoin ordered(keep);
  DuplicateRecords table;
  std::vector<DuplicateRecords::Entry> set_aside;  // when there is no table: the few records set aside
  for (const auto& [piece, before] : pieces) {
    if (piece->uses_table()) {
      table.append(std::move(piece->table()), before);
      continue;
    }
    ordered.append(piece->ordered(), before, in_order);
    if (piece->outliers().empty()) continue;
    if (!any_table) {
      for (const PieceDuplicates::Outlier& outlier : piece->outliers()) {
        set_aside.push_back(DuplicateRecords::Entry{DuplicateRecords::key_of(outlier.WL),
                                                    DuplicateRecords::key_of(outlier.CODE), outlier.record + before});
      }
      continue;
    }
    DuplicateRecords aside;
    for (const PieceDuplicates::Outlier& outlier : piece->outliers())
      aside.add(outlier.WL, outlier.CODE, outlier.record);
    aside.seal();
    table.append(std::move(aside), before);
  }
  DuplicateRecords::Result result = std::move(ordered).result();
  if (!any_table && set_aside.empty()) return result;

  // The runs share no key with the table: their counts add up, and the
  // first of each merge.
  DuplicateRecords::Result from_table =
      any_table ? table.finish(keep, threads) : DuplicateRecords::finish(set_aside, keep);
  std::vector<DuplicateRecords::Duplicate> first;
  std::merge(result.first.begin(), result.first.end(), from_table.first.begin(), from_table.first.end(),
             std::back_inserter(first), [](const DuplicateRecords::Duplicate& a, const DuplicateRecords::Duplicate& b) {
               return a.record < b.record;
             });
  if (first.size() > keep) first.resize(keep);
  result.count += from_table.count;
  result.first = std::move(first);
  return result;
}

}  // namespace ewdeck::tools
