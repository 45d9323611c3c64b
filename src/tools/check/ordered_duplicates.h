// Duplicate records (see duplicate_records.h) of a part of a list that comes
// in wavelength order, as line lists mostly do. Records of one wavelength then
// stand together, so each record is compared only with the few others of its
// wavelength and nothing is kept of the wavelengths before: no table, and a
// pass that costs what reading the records costs. A record out of place is
// told apart and left out (PieceDuplicates sets it aside): the one that comes
// below the last, or the last when it stood alone above the records on
// either side of it. A part found out of order is left to DuplicateRecords'
// table.
//
// Keys are those of DuplicateRecords::key_of; "in order" is the order of the
// wavelength keys, equal ones together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/check/duplicate_records.h"

namespace ewdeck::tools {

class OrderedDuplicates {
 public:
  // A part with more records of one wavelength than this is taken as out of
  // order: each of them would be compared with all the others.
  static constexpr std::size_t group_limit = 32;

  struct Member {
    std::uint32_t CODE = 0;
    std::uint32_t record = 0;
  };
  // Records of one wavelength.
  struct Group {
    std::uint32_t WL = 0;
    std::size_t size = 0;
    std::array<Member, group_limit> members;
  };

  // Keeps the first `keep` duplicate records it finds.
  explicit OrderedDuplicates(std::size_t keep) : keep_(keep) {}

  enum class Added {
    in_order,      // taken
    out_of_order,  // its wavelength comes before the last record's: not taken, nothing changed
    // Taken, and the record before it given up (set_aside() tells which):
    // that one stood alone above the wavelengths on either side of it.
    in_order_after_setting_aside,
    group_full,  // its wavelength has group_limit records already: nothing found may be used
  };
  // The next record of the part, numbered from its first.
  Added add(std::uint32_t WL, std::uint32_t CODE, std::uint32_t record) {
    if (in_first_) {
      if (first_.size == 0) first_.WL = WL;
      if (WL == first_.WL) {
        if (first_.size == group_limit) return Added::group_full;
        first_.members[first_.size++] = Member{CODE, record};
        return Added::in_order;
      }
      if (WL < first_.WL) return Added::out_of_order;
    } else {
      Group& last = groups_[last_];
      if (WL == last.WL) {
        undo_ = false;  // the group is no longer one record that duplicates nothing
        for (std::size_t i = 0; i < last.size; ++i) {
          if (last.members[i].CODE == CODE) {
            duplicate(record, last.members[i].record);
            return Added::in_order;
          }
        }
        if (last.size == group_limit) return Added::group_full;
        last.members[last.size++] = Member{CODE, record};
        return Added::in_order;
      }
      if (WL < last.WL) {
        // The last record stands alone above the wavelengths on either side
        // of it, with nothing duplicated by it: that one is out of place, not
        // this one. It goes, and the group before it is the last again.
        if (!undo_ || WL < before_WL_) return Added::out_of_order;
        set_aside_ = Aside{last.WL, last.members[0]};
        undo_ = false;  // the group before that one is not at hand
        if (before_is_first_) {
          in_first_ = true;
        } else {
          last_ ^= 1;
        }
        return add(WL, CODE, record) == Added::group_full ? Added::group_full : Added::in_order_after_setting_aside;
      }
    }
    // A new wavelength; the last group stays at hand, in the other slot.
    if (in_first_) {
      in_first_ = false;
      before_is_first_ = true;
      before_WL_ = first_.WL;
    } else {
      before_is_first_ = false;
      before_WL_ = groups_[last_].WL;
      last_ ^= 1;
    }
    Group& next = groups_[last_];
    next.WL = WL;
    next.size = 1;
    next.members[0] = Member{CODE, record};
    undo_ = true;
    return Added::in_order;
  }

  // The record given up by the last add, and its wavelength key.
  struct Aside {
    std::uint32_t WL = 0;
    Member member;
  };
  const Aside& set_aside() const noexcept { return set_aside_; }

  bool empty() const noexcept { return first_.size == 0; }
  // The lowest and highest wavelength key (of a part not empty).
  std::uint32_t first_WL() const noexcept { return first_.WL; }
  std::uint32_t last_WL() const noexcept { return in_first_ ? first_.WL : groups_[last_].WL; }

  // The records of the first wavelength, every one of them in record order:
  // whether they are duplicate depends on the parts before.
  const Group& first_group() const noexcept { return first_; }
  // Whether the part holds one wavelength only (its first group).
  bool one_group() const noexcept { return in_first_; }
  // The last wavelength's first record of each code (a part of more than one
  // wavelength).
  const Group& last_group() const noexcept { return groups_[last_]; }
  // The records duplicate after the first wavelength: how many, and the first
  // few in record order.
  std::uint64_t count() const noexcept { return count_; }
  const std::vector<DuplicateRecords::Duplicate>& first() const noexcept { return first_duplicate_; }

 private:
  void duplicate(std::uint32_t record, std::uint32_t by) {
    ++count_;
    if (first_duplicate_.size() < keep_) first_duplicate_.push_back(DuplicateRecords::Duplicate{record, by});
  }

  std::size_t keep_;
  bool in_first_ = true;
  Group first_;
  // The last wavelength after the first, and the one before it: a record
  // given up goes back to the group before it without a copy.
  Group groups_[2];
  unsigned last_ = 0;
  // The last group is one record that duplicates nothing, and the group before
  // it (the first group when before_is_first_) is still at hand.
  bool undo_ = false;
  bool before_is_first_ = false;
  std::uint32_t before_WL_ = 0;
  Aside set_aside_;
  std::uint64_t count_ = 0;
  std::vector<DuplicateRecords::Duplicate> first_duplicate_;
};

// Ordered parts joined in file order into the duplicate records of all of
// them. A part that continues the one before (its first wavelength at or
// after that one's last) shares that part's last wavelength; a part that
// does not continue it must share no wavelength with any other part.
class OrderedDuplicateJoin {
 public:
  explicit OrderedDuplicateJoin(std::size_t keep) : keep_(keep) {}

  // `record_offset` is added to the part's record numbers.
  void append(const OrderedDuplicates& part, std::uint32_t record_offset, bool continues);

  // Every duplicate record, the first `keep` in record order.
  DuplicateRecords::Result result() &&;

 private:
  void duplicate(std::uint32_t record, std::uint32_t by);

  std::size_t keep_;
  DuplicateRecords::Result result_;
  bool have_last_ = false;
  std::uint32_t last_WL_ = 0;
  std::vector<OrderedDuplicates::Member> last_;  // the first record of each code at last_WL_
};

}  // namespace ewdeck::tools
