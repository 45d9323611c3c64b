#include "tools/shadowed_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <system_error>
#include <thread>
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

namespace {

struct Run {
  const ShadowedRecords::Entry* next;
  const ShadowedRecords::Entry* end;
};

// Orders entries by their key alone: where the runs are cut for threads, so
// that every group of one key stays in one part.
bool key_before(const ShadowedRecords::Entry& a, const ShadowedRecords::Entry& b) noexcept {
  return std::tie(a.WL, a.CODE) < std::tie(b.WL, b.CODE);
}

// The shadowed records among sorted runs: merged, no second copy of the
// entries. Runs that follow one another (a list in wavelength order) cost
// one pass.
ShadowedRecords::Result shadowed_in(std::vector<Run> runs, std::size_t keep) {
  using Entry = ShadowedRecords::Entry;
  using Shadowed = ShadowedRecords::Shadowed;
  std::erase_if(runs, [](const Run& run) { return run.next == run.end; });
  bool in_order = true;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (!before(*(runs[i - 1].end - 1), *runs[i].next)) in_order = false;
  }

  ShadowedRecords::Result result;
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
    // The run taken from the heap gives up entries until one comes after the
    // next run's first: a list almost in order (a few records out of place)
    // costs one comparison an entry, not a heap operation.
    while (!merge.empty()) {
      Run run = merge.top();
      merge.pop();
      if (merge.empty()) {
        std::for_each(run.next, run.end, visit);
        break;
      }
      const Entry& bound = *merge.top().next;
      do {
        visit(*run.next);
      } while (++run.next != run.end && before(*run.next, bound));
      if (run.next != run.end) merge.push(run);
    }
  }
  while (!lowest.empty()) {
    result.first.push_back(lowest.top());
    lowest.pop();
  }
  std::reverse(result.first.begin(), result.first.end());
  return result;
}

}  // namespace

void ShadowedRecords::seal() {
  if (!chunks_.empty() && !chunks_.back().sorted) sort_chunk(chunks_.back());
}

ShadowedRecords::Result ShadowedRecords::finish(std::size_t keep, unsigned threads) {
  std::vector<Run> runs;
  std::size_t entries = 0;
  for (Chunk& chunk : chunks_) {
    if (!chunk.sorted) sort_chunk(chunk);
    runs.push_back(Run{chunk.entries.get(), chunk.entries.get() + chunk.used});
    entries += chunk.used;
  }
  if (threads <= 1 || entries < threads) {
    Result result = shadowed_in(std::move(runs), keep);
    chunks_.clear();
    return result;
  }

  // The key space cut at keys drawn evenly from every run, each part merged
  // on a thread of its own; a key's whole group falls in one part.
  std::vector<Entry> samples;
  constexpr std::size_t samples_per_run = 64;
  for (const Run& run : runs) {
    const auto size = static_cast<std::size_t>(run.end - run.next);
    for (std::size_t i = 0; i < samples_per_run && i < size; ++i)
      samples.push_back(run.next[i * size / samples_per_run]);
  }
  std::sort(samples.begin(), samples.end(), key_before);
  std::vector<Entry> cuts;  // parts are [cut i-1, cut i) by key
  for (unsigned p = 1; p < threads; ++p) {
    const Entry& cut = samples[samples.size() * p / threads];
    if (cuts.empty() || key_before(cuts.back(), cut)) cuts.push_back(cut);
  }
  const std::size_t parts = cuts.size() + 1;
  std::vector<std::vector<Run>> part_runs(parts);
  for (const Run& run : runs) {
    const Entry* from = run.next;
    for (std::size_t p = 0; p < parts; ++p) {
      const Entry* to = p + 1 == parts ? run.end : std::lower_bound(from, run.end, cuts[p], key_before);
      part_runs[p].push_back(Run{from, to});
      from = to;
    }
  }
  std::vector<Result> part_results(parts);
  {
    std::vector<std::jthread> workers;
    std::vector<std::size_t> here{0};
    for (std::size_t p = 1; p < parts; ++p) {
      try {
        workers.emplace_back([&, p] { part_results[p] = shadowed_in(std::move(part_runs[p]), keep); });
      } catch (const std::system_error&) {
        here.push_back(p);  // no thread to be had: merged here
      }
    }
    for (const std::size_t p : here) part_results[p] = shadowed_in(std::move(part_runs[p]), keep);
  }
  Result result;
  for (Result& part : part_results) {
    result.count += part.count;
    result.first.insert(result.first.end(), part.first.begin(), part.first.end());
  }
  std::sort(result.first.begin(), result.first.end(),
            [](const Shadowed& a, const Shadowed& b) { return a.record < b.record; });
  if (result.first.size() > keep) result.first.resize(keep);
  chunks_.clear();
  return result;
}

}  // namespace ewdeck::tools
