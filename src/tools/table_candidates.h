// Which rows of a table of measured lines a line-list record could match,
// found without testing every row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tools/measured_table.h"

namespace ewdeck::tools {

// Which table rows a record could match, found without testing every row: a
// row whose window of wavelengths (widened past any rounding of the single
// precision test) does not hold the record's wavelength cannot match it.
// The exact test decides every candidate.
class CandidateRows {
 public:
  explicit CandidateRows(const std::vector<MeasuredLine>& lines);

  // Calls visit(row) for every row whose window holds WL among the rows of
  // CODE, and for every row of CODE with an infinite wavelength or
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
  struct Group {
    std::vector<std::size_t> always;
    std::vector<Window> windows;  // by low end
    double widest = 0.0;
  };
  const Group* group_of(float CODE) const;
  std::unordered_map<std::uint32_t, Group> groups_;
};

template <typename Visit>
void CandidateRows::for_each(float WL, float CODE, Visit&& visit) const {
  if (WL != WL) return;  // NaN
  const Group* const group = group_of(CODE);
  if (group == nullptr) return;
  for (const std::size_t row : group->always) visit(row);
  const double w = flushed(WL);
  // A window holding w starts at most `widest` below it.
  std::size_t low = 0;
  std::size_t high = group->windows.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (group->windows[middle].low < w - group->widest) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (std::size_t i = low; i < group->windows.size() && group->windows[i].low <= w; ++i) {
    if (w <= group->windows[i].high) visit(group->windows[i].row);
  }
}

}  // namespace ewdeck::tools
