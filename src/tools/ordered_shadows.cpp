#include "tools/ordered_shadows.h"

#include <algorithm>
#include <utility>

namespace ewdeck::tools {

void OrderedShadowJoin::shadowed(std::uint32_t record, std::uint32_t by) {
  ++result_.count;
  if (result_.first.size() < keep_) result_.first.push_back(ShadowedRecords::Shadowed{record, by});
}

void OrderedShadowJoin::append(const OrderedShadows& part, std::uint32_t record_offset, bool continues) {
  if (part.empty()) return;
  // The part's first wavelength goes on the last one of the parts before
  // when it is the same; the record each code first had there shadows its
  // later ones.
  if (!continues || !have_last_ || last_WL_ != part.first_WL()) last_.clear();
  const OrderedShadows::Group& first = part.first_group();
  for (std::size_t i = 0; i < first.size; ++i) {
    const std::uint32_t record = first.members[i].record + record_offset;
    const auto earlier = std::find_if(last_.begin(), last_.end(), [&](const OrderedShadows::Member& member) {
      return member.CODE == first.members[i].CODE;
    });
    if (earlier != last_.end()) {
      shadowed(record, earlier->record);
    } else {
      last_.push_back(OrderedShadows::Member{first.members[i].CODE, record});
    }
  }
  have_last_ = true;
  last_WL_ = part.first_WL();
  if (part.one_group()) return;

  // Its later wavelengths are its own: what it found there stands, after
  // what its first wavelength gave.
  result_.count += part.count();
  for (const ShadowedRecords::Shadowed& shadow : part.first()) {
    if (result_.first.size() == keep_) break;
    result_.first.push_back(ShadowedRecords::Shadowed{shadow.record + record_offset, shadow.by + record_offset});
  }
  const OrderedShadows::Group& last = part.last_group();
  last_.clear();
  for (std::size_t i = 0; i < last.size; ++i) {
    last_.push_back(OrderedShadows::Member{last.members[i].CODE, last.members[i].record + record_offset});
  }
  last_WL_ = last.WL;
}

ShadowedRecords::Result OrderedShadowJoin::result() && { return std::move(result_); }

}  // namespace ewdeck::tools
