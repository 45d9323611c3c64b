#include "tools/piece_shadows.h"

#include <iterator>

namespace ewdeck::tools {

PieceShadows::Stretch PieceShadows::stretch(std::uint32_t WL) const noexcept {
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
  const PieceShadows* shadows = nullptr;  // null: not read whole
  bool table = false;
};

bool overlap(const PieceShadows& a, const PieceShadows& b) noexcept {
  return a.lowest_WL() <= b.highest_WL() && b.lowest_WL() <= a.highest_WL();
}

// Whether a piece read into the table (now or when read again: with the
// records it set aside) may share a wavelength with `run`.
bool meets_table(const std::vector<Piece>& pieces, const PieceShadows& run) {
  return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& piece) {
    if (!piece.table) return false;
    if (piece.shadows == nullptr) return true;
    const PieceShadows& all = *piece.shadows;
    return !all.empty_of_all() && &all != &run && all.lowest_of_all() <= run.highest_WL() &&
           run.lowest_WL() <= all.highest_of_all();
  });
}

// The runs in order, in file order, each beginning at or after the last
// wavelength of the one before.
template <typename Runs>
bool follow_one_another(const Runs& runs) {
  const PieceShadows* before = nullptr;
  for (const PieceShadows* run : runs) {
    if (run->empty()) continue;
    if (before != nullptr && run->lowest_WL() < before->highest_WL()) return false;
    before = run;
  }
  return true;
}

}  // namespace

std::vector<std::size_t> pieces_needing_table(std::span<const PieceShadows* const> given, const RunHoldsKey& holds) {
  std::vector<Piece> pieces;
  for (const PieceShadows* shadows : given) pieces.push_back(Piece{shadows, shadows == nullptr || shadows->uses_table()});
  auto runs = [&] {
    std::vector<const PieceShadows*> in_order;
    for (const Piece& piece : pieces) {
      if (!piece.table) in_order.push_back(piece.shadows);
    }
    return in_order;
  };

  // Runs that do not follow one another must not overlap.
  if (!follow_one_another(runs())) {
    std::vector<bool> shares(pieces.size(), false);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].table || pieces[i].shadows->empty()) continue;
      for (std::size_t j = 0; j < pieces.size() && !shares[i]; ++j) {
        shares[i] = j != i && !pieces[j].table && !pieces[j].shadows->empty() &&
                    overlap(*pieces[i].shadows, *pieces[j].shadows);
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
      if (!piece.table && !piece.shadows->empty() && meets_table(pieces, *piece.shadows)) {
        piece.table = true;
        changed = true;
      }
    }
    if (changed) continue;
    for (const Piece& from : pieces) {
      if (from.table) continue;
      for (const PieceShadows::Outlier& outlier : from.shadows->outliers()) {
        const std::uint32_t WL = ShadowedRecords::key_of(outlier.WL);
        for (std::size_t j = 0; j < pieces.size() && !changed; ++j) {
          const Piece& run = pieces[j];
          if (run.table || run.shadows->empty() || WL < run.shadows->lowest_WL() || WL > run.shadows->highest_WL()) {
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

ShadowedRecords::Result join_piece_shadows(std::span<const std::pair<PieceShadows*, std::uint32_t>> pieces,
                                           std::size_t keep, unsigned threads) {
  std::vector<const PieceShadows*> runs;
  for (const auto& [piece, before] : pieces) {
    if (!piece->uses_table()) runs.push_back(piece);
  }
  const bool in_order = follow_one_another(runs);

  const bool any_table = std::any_of(pieces.begin(), pieces.end(), [](const auto& piece) { return piece.first->uses_table(); });
  OrderedShadowJoin ordered(keep);
  ShadowedRecords table;
  std::vector<ShadowedRecords::Entry> set_aside;  // when there is no table: the few records set aside
  for (const auto& [piece, before] : pieces) {
    if (piece->uses_table()) {
      table.append(std::move(piece->table()), before);
      continue;
    }
    ordered.append(piece->ordered(), before, in_order);
    if (piece->outliers().empty()) continue;
    if (!any_table) {
      for (const PieceShadows::Outlier& outlier : piece->outliers()) {
        set_aside.push_back(ShadowedRecords::Entry{ShadowedRecords::key_of(outlier.WL),
                                                   ShadowedRecords::key_of(outlier.CODE), outlier.record + before});
      }
      continue;
    }
    ShadowedRecords aside;
    for (const PieceShadows::Outlier& outlier : piece->outliers()) aside.add(outlier.WL, outlier.CODE, outlier.record);
    aside.seal();
    table.append(std::move(aside), before);
  }
  ShadowedRecords::Result result = std::move(ordered).result();
  if (!any_table && set_aside.empty()) return result;

  // The runs share no key with the table: their counts add up, and the
  // first of each merge.
  ShadowedRecords::Result from_table = any_table ? table.finish(keep, threads) : ShadowedRecords::finish(set_aside, keep);
  std::vector<ShadowedRecords::Shadowed> first;
  std::merge(result.first.begin(), result.first.end(), from_table.first.begin(), from_table.first.end(),
             std::back_inserter(first), [](const ShadowedRecords::Shadowed& a, const ShadowedRecords::Shadowed& b) {
               return a.record < b.record;
             });
  if (first.size() > keep) first.resize(keep);
  result.count += from_table.count;
  result.first = std::move(first);
  return result;
}

}  // namespace ewdeck::tools
