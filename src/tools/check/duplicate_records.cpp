#include "tools/check/duplicate_records.h"

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <system_error>
#include <thread>
#include <tuple>

namespace ewdeck::tools {

namespace {

// An object rather than a function, so that the sort and the merge inline it.
struct Before {
  bool operator()(const DuplicateRecords::Entry& a, const DuplicateRecords::Entry& b) const noexcept {
    return std::tie(a.WL, a.CODE, a.record) < std::tie(b.WL, b.CODE, b.record);
  }
};
constexpr Before before{};

// Byte `byte` (7 the highest) of an entry's key, its wavelength then its code
// as one number: the order of the keys is the order of these bytes, highest first.
inline unsigned key_byte(const DuplicateRecords::Entry& e, int byte) noexcept {
  const std::uint64_t key = (std::uint64_t{e.WL} << 32) | e.CODE;
  return static_cast<unsigned>(key >> (8 * byte)) & 0xFFU;
}

// Fewer entries than this are left to the comparison sort.
constexpr std::ptrdiff_t radix_least = 64;

// Sorts by key from its byte `byte` down, then by record: the entries are
// shared out in place into one bucket for each value of the byte, each
// bucket in turn by the bytes below; a byte that all of them share is passed
// over, and a small bucket, or one whose keys are all equal, is finished by
// comparison. On a chunk of a list out of order this costs a few passes over
// the entries where comparing them cost some sixteen.
void radix_sort(DuplicateRecords::Entry* begin, DuplicateRecords::Entry* end, int byte) {
  using Entry = DuplicateRecords::Entry;
  for (; byte >= 0 && end - begin > radix_least; --byte) {
    std::array<std::ptrdiff_t, 256> count{};
    for (const Entry* e = begin; e != end; ++e) ++count[key_byte(*e, byte)];
    if (count[key_byte(*begin, byte)] == end - begin) continue;
    std::array<std::ptrdiff_t, 256> head{};
    std::array<std::ptrdiff_t, 256> tail{};
    std::ptrdiff_t at = 0;
    for (std::size_t b = 0; b < 256; ++b) {
      head[b] = at;
      at += count[b];
      tail[b] = at;
    }
    // Each entry is moved straight into its bucket, the one it displaces on
    // into that one's, until the entry for the place begun with comes back.
    for (std::size_t b = 0; b < 256; ++b) {
      while (head[b] < tail[b]) {
        Entry moving = begin[head[b]];
        for (unsigned d = key_byte(moving, byte); d != b; d = key_byte(moving, byte)) {
          std::swap(moving, begin[head[d]++]);
        }
        begin[head[b]++] = moving;
      }
    }
    for (std::size_t b = 0; b < 256; ++b) {
      Entry* const first = begin + (tail[b] - count[b]);
      if (count[b] > 1) radix_sort(first, first + count[b], byte - 1);
    }
    return;
  }
  std::sort(begin, end, before);
}

}  // namespace

void DuplicateRecords::sort_chunk(Chunk& chunk) {
  Entry* const begin = chunk.entries.get();
  Entry* const end = begin + chunk.used;
  if (!std::is_sorted(begin, end, before)) radix_sort(begin, end, 7);
  chunk.sorted = true;
}

void DuplicateRecords::new_chunk() {
  chunks_.push_back(Chunk{std::make_unique_for_overwrite<Entry[]>(chunk_entries), 0, false, 0});
  free_ = chunk_entries;
}

void DuplicateRecords::append(DuplicateRecords&& later, std::uint32_t record_offset) {
  chunks_.reserve(chunks_.size() + later.chunks_.size());
  for (Chunk& chunk : later.chunks_) {
    chunk.record_offset += record_offset;
    chunks_.push_back(std::move(chunk));
  }
  // Entries added here from now on go to a chunk of their own.
  free_ = 0;
  later.chunks_.clear();
  later.free_ = 0;
}

namespace {

struct Run {
  const DuplicateRecords::Entry* next;
  const DuplicateRecords::Entry* end;
  std::uint32_t record_offset;  // of the chunk the entries lie in
};

// Entries of two runs in the order of their keys, then of their records.
bool precedes(const DuplicateRecords::Entry& a, std::uint32_t a_offset, const DuplicateRecords::Entry& b,
              std::uint32_t b_offset) noexcept {
  return std::tie(a.WL, a.CODE) < std::tie(b.WL, b.CODE) ||
         (a.WL == b.WL && a.CODE == b.CODE && a.record + a_offset < b.record + b_offset);
}

// Orders entries by their key alone: where the runs are cut for threads, so
// that every group of one key stays in one part.
bool key_before(const DuplicateRecords::Entry& a, const DuplicateRecords::Entry& b) noexcept {
  return std::tie(a.WL, a.CODE) < std::tie(b.WL, b.CODE);
}

// Whether the runs (none empty) follow one another: each begins after the last ends.
bool runs_in_order(const std::vector<Run>& runs) noexcept {
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (!precedes(*(runs[i - 1].end - 1), runs[i - 1].record_offset, *runs[i].next, runs[i].record_offset)) {
      return false;
    }
  }
  return true;
}

// The duplicate records among sorted runs: merged, no second copy of the
// entries. Runs that follow one another (a list in wavelength order) cost
// one pass.
DuplicateRecords::Result duplicate_in(std::vector<Run> runs, std::size_t keep) {
  using Entry = DuplicateRecords::Entry;
  using Duplicate = DuplicateRecords::Duplicate;
  std::erase_if(runs, [](const Run& run) { return run.next == run.end; });
  const bool in_order = runs_in_order(runs);

  DuplicateRecords::Result result;
  // The lowest-numbered duplicate records seen so far, the highest on top.
  auto higher = [](const Duplicate& a, const Duplicate& b) { return a.record < b.record; };
  std::priority_queue<Duplicate, std::vector<Duplicate>, decltype(higher)> lowest(higher);
  bool have_group = false;
  Entry group{};
  auto visit = [&](const Entry& entry, std::uint32_t record_offset) {
    const std::uint32_t record = entry.record + record_offset;
    if (have_group && entry.WL == group.WL && entry.CODE == group.CODE) {
      ++result.count;
      if (keep > 0 && (lowest.size() < keep || record < lowest.top().record)) {
        lowest.push(Duplicate{record, group.record});
        if (lowest.size() > keep) lowest.pop();
      }
    } else {
      group = Entry{entry.WL, entry.CODE, record};
      have_group = true;
    }
  };
  auto visit_run = [&](const Run& run) {
    for (const Entry* entry = run.next; entry != run.end; ++entry) visit(*entry, run.record_offset);
  };
  if (in_order) {
    for (const Run& run : runs) visit_run(run);
  } else {
    auto later = [](const Run& a, const Run& b) {
      return precedes(*b.next, b.record_offset, *a.next, a.record_offset);
    };
    std::priority_queue<Run, std::vector<Run>, decltype(later)> merge(later, std::move(runs));
    // The run taken from the heap gives up entries until one comes after the
    // next run's first: a list almost in order (a few records out of place)
    // costs one comparison an entry, not a heap operation.
    while (!merge.empty()) {
      Run run = merge.top();
      merge.pop();
      if (merge.empty()) {
        visit_run(run);
        break;
      }
      const Entry& bound = *merge.top().next;
      const std::uint32_t bound_offset = merge.top().record_offset;
      do {
        visit(*run.next, run.record_offset);
      } while (++run.next != run.end && precedes(*run.next, run.record_offset, bound, bound_offset));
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

DuplicateRecords::Result DuplicateRecords::finish(std::vector<Entry>& entries, std::size_t keep) {
  std::sort(entries.begin(), entries.end(), before);
  return duplicate_in({Run{entries.data(), entries.data() + entries.size(), 0}}, keep);
}

void DuplicateRecords::seal() {
  if (!chunks_.empty() && !chunks_.back().sorted) sort_chunk(chunks_.back());
  free_ = 0;  // a chunk once sorted takes no more entries
}

DuplicateRecords::Result DuplicateRecords::finish(std::size_t keep, unsigned threads) {
  std::vector<Run> runs;
  std::size_t entries = 0;
  for (Chunk& chunk : chunks_) {
    if (!chunk.sorted) sort_chunk(chunk);
    if (chunk.used == 0) continue;
    runs.push_back(Run{chunk.entries.get(), chunk.entries.get() + chunk.used, chunk.record_offset});
    entries += chunk.used;
  }
  // Runs in order (a list in wavelength order) take one pass, sooner done
  // here than handed to threads.
  if (threads <= 1 || entries < threads || runs_in_order(runs)) {
    Result result = duplicate_in(std::move(runs), keep);
    chunks_.clear();
    free_ = 0;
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
      part_runs[p].push_back(Run{from, to, run.record_offset});
      from = to;
    }
  }
  std::vector<Result> part_results(parts);
  {
    std::vector<std::jthread> workers;
    std::vector<std::size_t> here{0};
    for (std::size_t p = 1; p < parts; ++p) {
      try {
        workers.emplace_back([&, p] { part_results[p] = duplicate_in(std::move(part_runs[p]), keep); });
      } catch (const std::system_error&) {
        here.push_back(p);  // no thread to be had: merged here
      }
    }
    for (const std::size_t p : here) part_results[p] = duplicate_in(std::move(part_runs[p]), keep);
  }
  Result result;
  for (Result& part : part_results) {
    result.count += part.count;
    result.first.insert(result.first.end(), part.first.begin(), part.first.end());
  }
  std::sort(result.first.begin(), result.first.end(),
            [](const Duplicate& a, const Duplicate& b) { return a.record < b.record; });
  if (result.first.size() > keep) result.first.resize(keep);
  chunks_.clear();
  free_ = 0;
  return result;
}

}  // namespace ewdeck::tools
