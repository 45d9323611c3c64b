#include "tools/shadowed_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>

namespace ewdeck::tools {

namespace {

// The match test takes values below the smallest normal float as zero, and
// -0 equals 0: one key for all of them.
std::uint32_t key_of(float x) noexcept {
  if (std::fabs(x) < std::numeric_limits<float>::min()) return 0;
  return std::bit_cast<std::uint32_t>(x);
}

// An object rather than a function, so that the sort and the merge inline it.
struct Before {
  bool operator()(const ShadowedRecords::Entry& a, const ShadowedRecords::Entry& b) const noexcept {
    return std::tie(a.WL, a.CODE, a.record) < std::tie(b.WL, b.CODE, b.record);
  }
};
constexpr Before before{};

}  // namespace

void ShadowedRecords::sort_chunk(Chunk& chunk) {
  Entry* const begin = chunk.entries.get();
  Entry* const end = begin + chunk.used;
  if (!std::is_sorted(begin, end, before)) std::sort(begin, end, before);
  chunk.sorted = true;
}

void ShadowedRecords::add(float WL, float CODE, std::uint32_t record) {
  if (std::isnan(WL) || std::isnan(CODE)) return;
  if (chunks_.empty() || chunks_.back().used == chunk_entries) {
    chunks_.push_back(Chunk{std::make_unique_for_overwrite<Entry[]>(chunk_entries), 0, false});
  }
  Chunk& last = chunks_.back();
  last.entries[last.used++] = Entry{key_of(WL), key_of(CODE), record};
  if (last.used == chunk_entries) sort_chunk(last);
}

void ShadowedRecords::append(ShadowedRecords&& later, std::uint32_t record_offset) {
  chunks_.reserve(chunks_.size() + later.chunks_.size());
  for (Chunk& chunk : later.chunks_) {
    // The same offset for every entry keeps a sorted chunk sorted.
    if (record_offset != 0) {
      for (std::size_t i = 0; i < chunk.used; ++i) chunk.entries[i].record += record_offset;
    }
    chunks_.push_back(std::move(chunk));
  }
  later.chunks_.clear();
}

ShadowedRecords::Result ShadowedRecords::finish(std::size_t keep) {
  // Each chunk sorted on its own, then merged: no second copy of the entries.
  // A list in wavelength order gives chunks that are sorted already and
  // follow one another, and then costs one pass.
  struct Run {
    const Entry* next;
    const Entry* end;
  };
  std::vector<Run> runs;
  bool in_order = true;
  for (Chunk& chunk : chunks_) {
    if (!chunk.sorted) sort_chunk(chunk);
    Entry* const begin = chunk.entries.get();
    Entry* const end = begin + chunk.used;
    if (begin == end) continue;
    if (!runs.empty() && !before(*(runs.back().end - 1), *begin)) in_order = false;
    runs.push_back(Run{begin, end});
  }

  Result result;
  // The lowest-numbered shadowed records seen so far, the highest on top.
  auto higher = [](const Shadowed& a, const Shadowed& b) { return a.record < b.record; };
  std::priority_queue<Shadowed, std::vector<Shadowed>, decltype(higher)> lowest(higher);
  bool have_group = false;
  Entry group{};
  auto visit = [&](const Entry& entry) {
    if (have_group && entry.WL == group.WL && entry.CODE == group.CODE) {
      ++result.count;
      if (keep > 0 && (lowest.size() < keep || entry.record < lowest.top().record)) {
        lowest.push(Shadowed{entry.record, group.record});
        if (lowest.size() > keep) lowest.pop();
      }
    } else {
      group = entry;
      have_group = true;
    }
  };
  if (in_order) {
    for (const Run& run : runs) std::for_each(run.next, run.end, visit);
  } else {
    auto later = [](const Run& a, const Run& b) { return before(*b.next, *a.next); };
    std::priority_queue<Run, std::vector<Run>, decltype(later)> merge(later, std::move(runs));
    while (!merge.empty()) {
      Run run = merge.top();
      merge.pop();
      visit(*run.next);
      if (++run.next != run.end) merge.push(run);
    }
  }
  while (!lowest.empty()) {
    result.first.push_back(lowest.top());
    lowest.pop();
  }
  std::reverse(result.first.begin(), result.first.end());

  chunks_.clear();
  return result;
}

}  // namespace ewdeck::tools
