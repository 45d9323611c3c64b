#include "tools/check/duplicate_records.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <queue>
#include <system_error>
#include <thread>
#include <tuple>

namespace ewdeck::tools {

namespace {

// An object rather than a function, so that the sort inlines it.
struct Before {
  bool operator()(const DuplicateRecords::Entry& a, const DuplicateRecords::Entry& b) const noexcept {
    return std::tie(a.WL, a.CODE, a.record) < std::tie(b.WL, b.CODE, b.record);
  }
};
constexpr Before before{};

// An entry's key as one number, its wavelength then its code.
inline std::uint64_t key_of_entry(const DuplicateRecords::Entry& e) noexcept {
  return (std::uint64_t{e.WL} << 32) | e.CODE;
}

// The key's bits mixed, so that keys that differ in any bit, the
// wavelength's lowest ones above all, spread over the buckets and the slots.
inline std::uint64_t mixed(std::uint64_t key) noexcept {
  key *= 0x9E3779B97F4A7C15ULL;
  key ^= key >> 32;
  return key * 0xD6E8FEB86659FD93ULL;
}

// The bucket of a key: the highest bits of its mix. The slots of a bucket's
// table take the bits below them.
inline std::size_t bucket_of(std::uint64_t mix) noexcept {
  return static_cast<std::size_t>(mix >> (64 - DuplicateRecords::bucket_bits));
}

}  // namespace

void DuplicateRecords::put_in_buckets(const Entry* from, std::size_t count, Chunk& into) {
  // Each entry's bucket worked out once, for the count and the copy, in
  // room kept by the thread: one allocation a thread, not a mapping of the
  // process's memory (and its lock) for every chunk.
  static_assert(buckets <= std::numeric_limits<std::uint16_t>::max() + std::size_t{1});
  thread_local const std::unique_ptr<std::uint16_t[]> buckets_of_entries =
      std::make_unique_for_overwrite<std::uint16_t[]>(chunk_entries);
  std::uint16_t* const bucket = buckets_of_entries.get();
  std::array<std::uint32_t, buckets> at{};
  for (std::size_t i = 0; i < count; ++i) {
    bucket[i] = static_cast<std::uint16_t>(bucket_of(mixed(key_of_entry(from[i]))));
    ++at[bucket[i]];
  }
  into.bucket_begin.assign(buckets + 1, 0);
  std::uint32_t sum = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    into.bucket_begin[b] = sum;
    sum += at[b];
    at[b] = into.bucket_begin[b];
  }
  into.bucket_begin[buckets] = sum;
  Entry* const to = into.entries;
  for (std::size_t i = 0; i < count; ++i) to[at[bucket[i]]++] = from[i];
  into.used = count;
}

namespace {

// Rooms given back, for the next tables filled; a few, as only the threads
// of one pass fill tables at once.
constexpr std::size_t spare_rooms_kept = 16;
struct SpareRooms {
  std::mutex mutex;
  std::vector<std::unique_ptr<DuplicateRecords::Entry[]>> rooms;
};
SpareRooms& spare_rooms() {
  static SpareRooms spare;
  return spare;
}

}  // namespace

void DuplicateRecords::ToSpareRooms::operator()(Entry* room) const noexcept {
  std::unique_ptr<Entry[]> owned(room);
  SpareRooms& spare = spare_rooms();
  const std::lock_guard lock(spare.mutex);
  if (spare.rooms.size() < spare_rooms_kept) {
    try {
      spare.rooms.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
      // Freed instead.
    }
  }
}

DuplicateRecords::Room DuplicateRecords::take_room() {
  SpareRooms& spare = spare_rooms();
  {
    const std::lock_guard lock(spare.mutex);
    if (!spare.rooms.empty()) {
      Room room(spare.rooms.back().release());
      spare.rooms.pop_back();
      return room;
    }
  }
  return Room(std::make_unique_for_overwrite<Entry[]>(chunk_entries).release());
}

namespace {

// The block chunks are carved from now, shared by every table of the
// process; a block no chunk holds any more is gone.
struct CarvedBlocks {
  std::mutex mutex;
  std::weak_ptr<DuplicateRecords::Entry[]> block;
  std::size_t size = 0;
  std::size_t taken = 0;
};
CarvedBlocks& carved_blocks() {
  static CarvedBlocks blocks;
  return blocks;
}

}  // namespace

DuplicateRecords::Chunk DuplicateRecords::carved(std::size_t count, std::uint32_t record_offset) {
  Chunk chunk;
  chunk.record_offset = record_offset;
  CarvedBlocks& blocks = carved_blocks();
  const std::lock_guard lock(blocks.mutex);
  chunk.block = blocks.block.lock();
  if (!chunk.block || blocks.size - blocks.taken < count) {
    // A new block; the rest of the last one stays unwritten. Nothing
    // changes if there is no memory for it.
    const std::size_t size = std::max(carved_block_entries, count);
    chunk.block = std::shared_ptr<Entry[]>(std::make_unique_for_overwrite<Entry[]>(size));
    blocks.block = chunk.block;
    blocks.size = size;
    blocks.taken = 0;
  }
  chunk.entries = chunk.block.get() + blocks.taken;
  blocks.taken += count;
  return chunk;
}

void DuplicateRecords::take_filled() {
  const Entry* const begin = filling_.get();
  Chunk filed = carved(filling_used_, 0);
  if (std::is_sorted(begin, begin + filling_used_, before)) {
    std::copy(begin, begin + filling_used_, filed.entries);
    filed.used = filling_used_;
  } else {
    put_in_buckets(begin, filling_used_, filed);
  }
  chunks_.push_back(std::move(filed));
  filling_used_ = 0;
}

void DuplicateRecords::seal() {
  if (filling_used_ > 0) take_filled();
  filling_.reset();  // its room given back: nothing more is added
}

void DuplicateRecords::append(DuplicateRecords&& later, std::uint32_t record_offset) {
  // Entries added here from now on go to a chunk of their own.
  seal();
  later.seal();
  chunks_.reserve(chunks_.size() + later.chunks_.size());
  for (Chunk& chunk : later.chunks_) {
    chunk.record_offset += record_offset;
    chunks_.push_back(std::move(chunk));
  }
  later.chunks_.clear();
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

// Whether the runs (none empty) follow one another: each begins after the last ends.
bool runs_in_order(const std::vector<Run>& runs) noexcept {
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (!precedes(*(runs[i - 1].end - 1), runs[i - 1].record_offset, *runs[i].next, runs[i].record_offset)) {
      return false;
    }
  }
  return true;
}

// The count of duplicates and the lowest-numbered few of them, as they are found.
class Found {
 public:
  explicit Found(std::size_t keep) : keep_(keep) {}
  void duplicate(std::uint32_t record, std::uint32_t by) {
    ++count_;
    if (keep_ > 0 && (lowest_.size() < keep_ || record < lowest_.top().record)) {
      lowest_.push(DuplicateRecords::Duplicate{record, by});
      if (lowest_.size() > keep_) lowest_.pop();
    }
  }
  DuplicateRecords::Result result() && {
    DuplicateRecords::Result result;
    result.count = count_;
    while (!lowest_.empty()) {
      result.first.push_back(lowest_.top());
      lowest_.pop();
    }
    std::reverse(result.first.begin(), result.first.end());
    return result;
  }

 private:
  struct Higher {
    bool operator()(const DuplicateRecords::Duplicate& a, const DuplicateRecords::Duplicate& b) const noexcept {
      return a.record < b.record;
    }
  };
  std::size_t keep_;
  std::uint64_t count_ = 0;
  // The lowest-numbered duplicate records seen so far, the highest on top.
  std::priority_queue<DuplicateRecords::Duplicate, std::vector<DuplicateRecords::Duplicate>, Higher> lowest_;
};

// The duplicate records among sorted runs that follow one another (a list in
// wavelength order): one pass, each record compared with the one before.
DuplicateRecords::Result duplicate_in_order(const std::vector<Run>& runs, std::size_t keep) {
  Found found(keep);
  bool have_group = false;
  std::uint64_t group_key = 0;
  std::uint32_t group_record = 0;
  for (const Run& run : runs) {
    for (const DuplicateRecords::Entry* entry = run.next; entry != run.end; ++entry) {
      const std::uint32_t record = entry->record + run.record_offset;
      const std::uint64_t key = key_of_entry(*entry);
      if (have_group && key == group_key) {
        found.duplicate(record, group_record);
      } else {
        group_key = key;
        group_record = record;
        have_group = true;
      }
    }
  }
  return std::move(found).result();
}

// The keys of one bucket seen so far and the first record of each: open
// addressing over a power of two of slots, at least twice the bucket's
// entries. The keys stand apart from their records, so that a probe reads
// 8 bytes a slot; a slot is free when it holds a key no entry has (a NaN
// wavelength is never added), and the keys are cleared for each bucket, a
// few KiB in cache.
class SeenKeys {
 public:
  static constexpr std::uint64_t free_slot = ~std::uint64_t{0};

  void start(std::size_t entries) {
    const std::size_t want = std::bit_ceil(std::max<std::size_t>(2 * entries, 16));
    if (want > keys_.size()) {
      keys_.resize(want);
      records_.resize(want);
    }
    std::fill_n(keys_.begin(), want, free_slot);
    size_bits_ = static_cast<unsigned>(std::countr_zero(want));
    mask_ = want - 1;
  }
  // The first record of the key, or `record` when the key is new (then
  // remembered as its first).
  std::uint32_t first(std::uint64_t key, std::uint64_t mix, std::uint32_t record) noexcept {
    std::size_t slot = static_cast<std::size_t>((mix << DuplicateRecords::bucket_bits) >> (64 - size_bits_));
    for (;; slot = (slot + 1) & mask_) {
      const std::uint64_t held = keys_[slot];
      if (held == key) return records_[slot];
      if (held == free_slot) {
        keys_[slot] = key;
        records_[slot] = record;
        return record;
      }
    }
  }

 private:
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> records_;
  unsigned size_bits_ = 4;
  std::size_t mask_ = 0;
};

struct BucketedChunk {
  const DuplicateRecords::Entry* entries;
  const std::uint32_t* bucket_begin;
  std::uint32_t record_offset;
};

// The duplicate records whose keys fall in buckets [from, to), into
// `found`: each bucket of every chunk in turn, so every record of a key in
// file order.
void duplicate_in_buckets(const std::vector<BucketedChunk>& chunks, std::size_t from, std::size_t to, Found& found,
                          SeenKeys& seen) {
  for (std::size_t b = from; b < to; ++b) {
    std::size_t entries = 0;
    for (const BucketedChunk& chunk : chunks) entries += chunk.bucket_begin[b + 1] - chunk.bucket_begin[b];
    if (entries < 2) continue;
    seen.start(entries);
    for (const BucketedChunk& chunk : chunks) {
      const DuplicateRecords::Entry* const end = chunk.entries + chunk.bucket_begin[b + 1];
      for (const DuplicateRecords::Entry* entry = chunk.entries + chunk.bucket_begin[b]; entry != end; ++entry) {
        const std::uint64_t key = key_of_entry(*entry);
        const std::uint32_t record = entry->record + chunk.record_offset;
        const std::uint32_t first = seen.first(key, mixed(key), record);
        if (first != record) found.duplicate(record, first);
      }
    }
  }
}

// Runs work(p) for p below `parts` on threads of their own, and work(0)
// here in any case, and waits for them all. The work is shared out as the
// threads come free, so a thread that cannot be had leaves nothing undone.
template <typename Work>
void on_threads(std::size_t parts, const Work& work) {
  std::vector<std::jthread> workers;
  for (std::size_t p = 1; p < parts; ++p) {
    try {
      workers.emplace_back(work, p);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
}

}  // namespace

DuplicateRecords::Result DuplicateRecords::finish(std::vector<Entry>& entries, std::size_t keep) {
  std::sort(entries.begin(), entries.end(), before);
  return duplicate_in_order({Run{entries.data(), entries.data() + entries.size(), 0}}, keep);
}

DuplicateRecords::Result DuplicateRecords::finish(std::size_t keep, unsigned threads) {
  seal();
  std::erase_if(chunks_, [](const Chunk& chunk) { return chunk.used == 0; });
  // Chunks sorted that follow one another (a list in wavelength order) take
  // one pass.
  if (std::all_of(chunks_.begin(), chunks_.end(), [](const Chunk& chunk) { return chunk.bucket_begin.empty(); })) {
    std::vector<Run> runs;
    for (const Chunk& chunk : chunks_)
      runs.push_back(Run{chunk.entries, chunk.entries + chunk.used, chunk.record_offset});
    if (runs_in_order(runs)) {
      Result result = duplicate_in_order(runs, keep);
      chunks_.clear();
      return result;
    }
  }

  // Otherwise every chunk by buckets: a sorted one put in them now, in its
  // own memory (copied out first to a room kept for filling, whose pages
  // are in already, rather than to new memory as large as the chunk), the
  // chunks shared out over the threads: a list in order in long runs that
  // overlap (two lists in order one after the other) has every chunk to do.
  std::vector<Chunk*> sorted;
  for (Chunk& chunk : chunks_) {
    if (chunk.bucket_begin.empty()) sorted.push_back(&chunk);
  }
  std::atomic<std::size_t> next_sorted{0};
  on_threads(std::min<std::size_t>(threads, sorted.size()), [&](std::size_t) {
    Room scratch;
    for (std::size_t i = next_sorted++; i < sorted.size(); i = next_sorted++) {
      if (!scratch) scratch = take_room();
      Chunk& chunk = *sorted[i];
      std::copy(chunk.entries, chunk.entries + chunk.used, scratch.get());
      put_in_buckets(scratch.get(), chunk.used, chunk);
    }
  });
  std::vector<BucketedChunk> bucketed;
  for (const Chunk& chunk : chunks_)
    bucketed.push_back(BucketedChunk{chunk.entries, chunk.bucket_begin.data(), chunk.record_offset});

  // The buckets are taken a share at a time by whichever thread is free:
  // on a busy machine a thread that starts late finds the work done by the
  // others, where a fixed part of it held up the end.
  const std::size_t parts = std::clamp<std::size_t>(threads, 1, bucket_shares);
  std::atomic<std::size_t> next_share{0};
  std::vector<Result> part_results(parts);
  on_threads(parts, [&](std::size_t p) {
    Found found(keep);
    SeenKeys seen;
    for (std::size_t share = next_share++; share < bucket_shares; share = next_share++) {
      duplicate_in_buckets(bucketed, share * buckets / bucket_shares, (share + 1) * buckets / bucket_shares, found,
                           seen);
    }
    part_results[p] = std::move(found).result();
  });
  Result result;
  for (Result& one : part_results) {
    result.count += one.count;
    result.first.insert(result.first.end(), one.first.begin(), one.first.end());
  }
  std::sort(result.first.begin(), result.first.end(),
            [](const Duplicate& a, const Duplicate& b) { return a.record < b.record; });
  if (result.first.size() > keep) result.first.resize(keep);
  chunks_.clear();
  return result;
}

}  // namespace ewdeck::tools
