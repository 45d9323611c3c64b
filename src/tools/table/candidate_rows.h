// Which rows of a table of measured lines a line-list record could match,
// found without testing every row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tools/table/measured_line.h"

namespace ewdeck::tools {

// Which table rows a record could match, found without testing every row: a
// row whose window of wavelengths (widened past any rounding of the single
// precision test) does not hold the record's wavelength cannot match it.
// The exact test decides every candidate.
//
// A record costs the windows that hold its wavelength and a few tree levels
// each, never the windows it falls outside: one row of a very wide tolerance
// is visited for the records it holds and is skipped over for the others.
class CandidateRows {
 public:
  explicit CandidateRows(const std::vector<MeasuredLine>& lines);

  // Calls visit(row) once for every row whose window holds WL among the rows
  // of CODE, and for every row of CODE with an infinite or NaN wavelength or
  // tolerance; never for a NaN record. A row may be visited that then fails
  // the exact test, never the other way round.
  template <typename Visit>
  void for_each(float WL, float CODE, Visit&& visit) const;

 private:
  static float flushed(float x) noexcept;
  static std::uint32_t key_of(float code) noexcept;

  struct Window {
    double low;
    double high;
    std::size_t row;
  };
  // The windows of one code sorted by their low ends, in buckets of `bucket`,
  // under a complete binary tree whose node n holds the highest high end of
  // the windows below it (children 2n and 2n+1, one leaf per bucket from
  // `leaves` on; empty leaves -inf).
  // A subtree is entered only when its first window starts at or below the
  // wavelength (the others start later still) and its highest end reaches
  // it; so every subtree entered either holds a match or lies on the one path
  // where the low ends pass the wavelength.
  struct Group {
    std::vector<std::size_t> always;
    std::vector<Window> windows;
    std::vector<double> highest;
    std::size_t leaves = 0;
  };
  const Group* group_of(float CODE) const;
  std::size_t slot_of(std::uint32_t key) const noexcept;
  template <typename Visit>
  static void visit_holding(const Group& group, std::size_t node, std::size_t first, std::size_t size, double w,
                            Visit& visit);
  // Windows per leaf, scanned in order: fewer levels to walk, and the last
  // ones walked are next to each other in memory.
  static constexpr std::size_t bucket = 8;
  std::unordered_map<std::uint32_t, Group> groups_;
  // The groups again under an open-addressed index of a power-of-two size,
  // at most half full: every record asks for its group, and a hash map's
  // division by a prime costs more than the rest of a miss.
  struct Slot {
    std::uint32_t key = 0;
    const Group* group = nullptr;
  };
  std::vector<Slot> slots_;
  unsigned slot_shift_ = 0;
};

template <typename Visit>
void CandidateRows::visit_holding(const Group& group, std::size_t node, std::size_t first, std::size_t size, double w,
                                  Visit& visit) {
  const std::size_t begin = first * bucket;
  if (begin >= group.windows.size() || group.windows[begin].low > w || group.highest[node] < w) return;
  if (size == 1) {
    const std::size_t end = std::min(begin + bucket, group.windows.size());
    for (std::size_t i = begin; i < end && group.windows[i].low <= w; ++i) {
      if (w <= group.windows[i].high) visit(group.windows[i].row);
    }
    return;
  }
  const std::size_t half = size / 2;
  visit_holding(group, 2 * node, first, half, w, visit);
  visit_holding(group, 2 * node + 1, first + half, half, w, visit);
}

template <typename Visit>
void CandidateRows::for_each(float WL, float CODE, Visit&& visit) const {
  if (WL != WL) return;  // NaN
  const Group* const group = group_of(CODE);
  if (group == nullptr) return;
  for (const std::size_t row : group->always) visit(row);
  if (group->leaves == 0) return;
  visit_holding(*group, 1, 0, group->leaves, static_cast<double>(flushed(WL)), visit);
}

}  // namespace ewdeck::tools
