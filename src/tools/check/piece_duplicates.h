// The duplicate records (see duplicate_records.h) of a list read in pieces on
// threads, without a table for the records that come in wavelength order.
//
// Each piece is read first as if it were in order (OrderedDuplicates). A record
// whose wavelength comes before the one of the record read before it is set
// aside, with its keys, as out of place; a piece with more of them than
// outlier_limit (or with too many records of one wavelength) is read again
// from its first record into DuplicateRecords' table. Once every piece is read
// (pieces_needing_table), the runs in order must follow one another (a list
// in order, cut in pieces) or share no wavelength with one another; each run
// must share no wavelength with a piece read into the table, and no key with
// a record set aside, which is looked up in the few records of the run that
// can hold its wavelength (the run's index points to them). A run that fails
// any of these is read again into the table. The records in the table and
// those set aside are then merged as DuplicateRecords does, and the runs
// joined on their own (join_piece_duplicates).
//
// So a list in wavelength order, or one with a few records out of place, is
// read once and keeps 12 bytes for none of its records; a list in no order
// at all is found out within a few records of each piece; what can cost a
// second read is a list in order in long runs that overlap (two lists in
// order one after the other), and only for those runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "tools/check/duplicate_records.h"
#include "tools/check/ordered_duplicates.h"

namespace ewdeck::tools {

class PieceDuplicates {
 public:
  // Records out of place a piece read in order may set aside.
  static constexpr std::size_t outlier_limit = 16;
  // Records of a run between two points of its index, about.
  static constexpr std::uint32_t index_interval = 1024;

  // A record set aside: its wavelength and code as their keys give them.
  struct Outlier {
    float WL = 0;
    float CODE = 0;
    std::uint32_t record = 0;
  };
  // Where a run's records from some wavelength on begin: no record of the
  // run from `offset` on has a lower wavelength key than `WL`.
  struct IndexPoint {
    std::uint32_t record = 0;  // the number of the record at `offset`
    std::int64_t offset = 0;
    std::uint32_t WL = 0;
  };
  // The records of a run that can hold one wavelength: from the record
  // numbered `record` at `offset` up to `stop` (RecordReader::unbounded: to
  // the end of the piece).
  struct Stretch {
    std::uint32_t record = 1;
    std::int64_t offset = 0;
    std::int64_t stop = 0;
  };

  // A piece from byte `begin` to `stop`. Keeps the first `keep` duplicate
  // records; with `table`, puts every record in the table.
  PieceDuplicates(std::size_t keep, bool table, std::int64_t begin, std::int64_t stop)
      : table_(table), ordered_(keep), begin_(begin), stop_(stop), next_mark_(table ? 0 : 1 + index_interval) {}

  // Whether an index point is due before the record numbered `record`;
  // mark() gives its offset.
  bool marks(std::uint32_t record) const noexcept { return record == next_mark_; }
  void mark(std::uint32_t record, std::int64_t offset) noexcept {
    if (!pending_) {
      pending_ = true;
      pending_point_ = IndexPoint{record, offset, 0};
    }
    next_mark_ += index_interval;
  }

  // The next record of the piece (WL and CODE not NaN), numbered from its
  // first. False when the piece turns out to be out of order: it must then
  // be read again from its first record into a PieceDuplicates made with the table.
  bool add(float WL, float CODE, std::uint32_t record) {
    const std::uint32_t WL_key = DuplicateRecords::key_of(WL);
    if (table_) {
      lowest_WL_ = std::min(lowest_WL_, WL_key);
      highest_WL_ = std::max(highest_WL_, WL_key);
      table_entries_.add(WL, CODE, record);
      return true;
    }
    switch (ordered_.add(WL_key, DuplicateRecords::key_of(CODE), record)) {
      case OrderedDuplicates::Added::in_order_after_setting_aside: {
        const OrderedDuplicates::Aside& aside = ordered_.set_aside();
        if (!set_aside(aside.WL, aside.member.CODE, aside.member.record)) return false;
        // The index points that took their wavelength from that record take
        // this one's (and the next one's if this one goes too).
        for (std::size_t i = index_.size() - points_from_last_; i < index_.size(); ++i) index_[i].WL = WL_key;
        take_point(WL_key);
        return true;
      }
      case OrderedDuplicates::Added::in_order:
        points_from_last_ = 0;
        take_point(WL_key);
        return true;
      case OrderedDuplicates::Added::out_of_order:
        return set_aside(WL_key, DuplicateRecords::key_of(CODE), record);
      case OrderedDuplicates::Added::group_full:
        break;
    }
    return false;
  }
  // After the piece's last record.
  void seal() { table_entries_.seal(); }

  bool uses_table() const noexcept { return table_; }
  // Whether the run (or the table) holds no record.
  bool empty() const noexcept { return table_ ? lowest_WL_ > highest_WL_ : ordered_.empty(); }
  // The lowest and highest wavelength key of the run (or the table), when not empty.
  std::uint32_t lowest_WL() const noexcept { return table_ ? lowest_WL_ : ordered_.first_WL(); }
  std::uint32_t highest_WL() const noexcept { return table_ ? highest_WL_ : ordered_.last_WL(); }
  const std::vector<Outlier>& outliers() const noexcept { return outliers_; }
  // The lowest and highest wavelength key of every record of the piece, the
  // run's and those set aside, when the piece is not empty: what it holds
  // once read into the table.
  std::uint32_t lowest_of_all() const noexcept {
    return table_ || ordered_.empty() ? lowest_WL_ : std::min(lowest_WL_, ordered_.first_WL());
  }
  std::uint32_t highest_of_all() const noexcept {
    return table_ || ordered_.empty() ? highest_WL_ : std::max(highest_WL_, ordered_.last_WL());
  }
  bool empty_of_all() const noexcept { return empty() && outliers_.empty(); }
  // The records of the run that can hold wavelength key `WL`.
  Stretch stretch(std::uint32_t WL) const noexcept;

  const OrderedDuplicates& ordered() const noexcept { return ordered_; }
  DuplicateRecords& table() noexcept { return table_entries_; }

 private:
  // A point waiting for the record just taken in order takes its wavelength.
  void take_point(std::uint32_t WL) {
    if (!pending_) return;
    pending_point_.WL = WL;
    index_.push_back(pending_point_);
    pending_ = false;
    ++points_from_last_;
  }

  bool set_aside(std::uint32_t WL, std::uint32_t CODE, std::uint32_t record) {
    if (outliers_.size() == outlier_limit) return false;
    outliers_.push_back(Outlier{std::bit_cast<float>(WL), std::bit_cast<float>(CODE), record});
    lowest_WL_ = std::min(lowest_WL_, WL);
    highest_WL_ = std::max(highest_WL_, WL);
    return true;
  }

  bool table_;
  OrderedDuplicates ordered_;
  std::vector<Outlier> outliers_;
  std::vector<IndexPoint> index_;
  std::int64_t begin_;
  std::int64_t stop_;
  std::uint32_t next_mark_;
  bool pending_ = false;              // a point waits for the next record in order, which gives its wavelength
  std::size_t points_from_last_ = 0;  // the last points, which took their wavelength from the last record in order
  IndexPoint pending_point_;
  DuplicateRecords table_entries_;
  // Of the table's records, or of those set aside.
  std::uint32_t lowest_WL_ = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t highest_WL_ = 0;
};

// Whether piece `piece`'s run holds a record with the outlier's key (read
// again in the run's stretch for its wavelength).
using RunHoldsKey = std::function<bool(std::size_t piece, const PieceDuplicates::Outlier&)>;

// The pieces read in order (the pieces given in file order) that must be
// read again into the table. A null piece was not read whole, so it could
// hold any wavelength; it is read into the table when it is read again.
std::vector<std::size_t> pieces_needing_table(std::span<const PieceDuplicates* const> pieces, const RunHoldsKey& holds);

// Every duplicate record of the pieces (in file order, each with the records
// before it, as pieces_needing_table leaves them), the first `keep` in
// record order; the table's merge on up to `threads` threads. The tables'
// entries are released.
DuplicateRecords::Result join_piece_duplicates(std::span<const std::pair<PieceDuplicates*, std::uint32_t>> pieces,
                                               std::size_t keep, unsigned threads);

}  // namespace ewdeck::tools
