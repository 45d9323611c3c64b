#include "tools/check/ordered_duplicates.h"

#include <algorithm>
#include <utility>

namespace ewdeck::tools {

void OrderedDuplicateJoin::duplicate(std::uint32_t record, std::uint32_t by) {
  ++result_.count;
  if (result_.first.size() < keep_) result_.first.push_back(DuplicateRecords::Duplicate{record, by});
}

void OrderedDuplicateJoin::append(const OrderedDuplicates& part, std::uint32_t record_offset, bool continues) {
  if (part.empty()) return;
  // The part's first wavelength goes on the last one of the parts before
  // when it is the same; the record each code first had there duplicates its
  // later ones.
  if (!continues || !have_last_ || last_WL_ != part.first_WL()) last_.clear();
  const OrderedDuplicates::Group& first = part.first_group();
  for (std::size_t i = 0; i < first.size; ++i) {
    const std::uint32_t record = first.members[i].record + record_offset;
    const auto earlier = std::find_if(last_.begin(), last_.end(), [&](const OrderedDuplicates::Member& member) {
      return member.CODE == first.members[i].CODE;
    });
    if (earlier != last_.end()) {
      duplicate(record, earlier->record);
    } else {
      last_.push_back(OrderedDuplicates::Member{first.members[i].CODE, record});
    }
  }
  have_last_ = true;
  last_WL_ = part.first_WL();
  if (part.one_group()) return;

  // Its later wavelengths are its own: what it found there stands, after
  // what its first wavelength gave.
  result_.count += part.count();
  for (const DuplicateRecords::Duplicate& duplicate : part.first()) {
    if (result_.first.size() == keep_) break;
    result_.first.push_back(
        DuplicateRecords::Duplicate{duplicate.record + record_offset, duplicate.by + record_offset});
  }
  const OrderedDuplicates::Group& last = part.last_group();
  last_.clear();
  for (std::size_t i = 0; i < last.size; ++i) {
    last_.push_back(OrderedDuplicates::Member{last.members[i].CODE, last.members[i].record + record_offset});
  }
  last_WL_ = last.WL;
}

DuplicateRecords::Result OrderedDuplicateJoin::result() && { return std::move(result_); }

}  // namespace ewdeck::tools
