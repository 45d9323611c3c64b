/*
 * Gathers the rows by code into groups_, then sorts each group's windows and builds a tree of
 * highest ends over them. Only then is slots_ filled, with pointers to the groups inside groups_,
 * so these must stay where they are. A lookup hashes a code the same way as the constructor did
 * and probes onward from there.
 */
#include "tools/table/candidate_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ewdeck::tools {

// NaN fails the comparison and is returned as it is, so the isfinite tests still see it.
float CandidateRows::flushed(float x) noexcept { return std::fabs(x) < std::numeric_limits<float>::min() ? 0.0F : x; }

// -0 and the subnormals are the code 0 to the match test.
std::uint32_t CandidateRows::key_of(float code) noexcept { return std::bit_cast<std::uint32_t>(flushed(code) + 0.0F); }

CandidateRows::CandidateRows(const std::vector<MeasuredLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const MeasuredLine& line = lines[i];
    if (std::isnan(line.CODE1)) continue;  // equal to no code
    Group& group = groups_[key_of(line.CODE1)];
    const double W = flushed(line.WLOBS);
    const double T = flushed(line.WLTOL);
    if (!std::isfinite(W) || !std::isfinite(T)) {
      group.always.push_back(i);
    } else if (T >= 0) {  // a negative tolerance matches nothing
      // |fl(w - W)| <= T allows |w - W| up to T (1 + 2^-24), or below the
      // smallest normal float when the difference is flushed to zero.
      const double reach = std::max(T * (1.0 + 0x1p-20), 2.0 * std::numeric_limits<float>::min());
      // W 500 and T 0.5 give a window slightly wider than 499.5 to 500.5; float would round that
      // widening away.
      group.windows.push_back(Window{W - reach, W + reach, i});
    }
  }
  for (auto& [key, group] : groups_) {
    std::sort(group.windows.begin(), group.windows.end(),
              [](const Window& a, const Window& b) { return a.low < b.low || (a.low == b.low && a.row < b.row); });
    if (group.windows.empty()) continue;
    // 20 windows fill 3 buckets, rounded up to 4 leaves: nodes 4 to 7, the last staying at -inf.
    group.leaves = std::bit_ceil((group.windows.size() + bucket - 1) / bucket);
    group.highest.assign(2 * group.leaves, -std::numeric_limits<double>::infinity());
    for (std::size_t j = 0; j < group.windows.size(); ++j) {
      double& highest = group.highest[group.leaves + j / bucket];
      highest = std::max(highest, group.windows[j].high);
    }
    // Downwards, so that both children are final before their parent; a single leaf is already the
    // root, node 1.
    for (std::size_t node = group.leaves - 1; node >= 1; --node) {
      group.highest[node] = std::max(group.highest[2 * node], group.highest[2 * node + 1]);
    }
  }
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(8, 2 * groups_.size()));
  slot_shift_ = 32U - static_cast<unsigned>(std::countr_zero(size));
  slots_.assign(size, Slot{});
  for (const auto& [key, group] : groups_) {
    std::size_t at = slot_of(key);
    while (slots_[at].group != nullptr) at = (at + 1) & (size - 1);
    slots_[at] = Slot{key, &group};
  }
}

std::size_t CandidateRows::slot_of(std::uint32_t key) const noexcept {
  return static_cast<std::size_t>((key * 0x9E3779B1U) >> slot_shift_);
}

const CandidateRows::Group* CandidateRows::group_of(float CODE) const {
  if (std::isnan(CODE)) return nullptr;
  const std::uint32_t key = key_of(CODE);
  for (std::size_t at = slot_of(key);; at = (at + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[at];
    // At least half the slots are empty, so the probe for an absent key ends here.
    if (slot.group == nullptr) return nullptr;
    if (slot.key == key) return slot.group;
  }
}

}  // namespace ewdeck::tools
