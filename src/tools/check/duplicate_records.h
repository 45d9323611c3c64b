// Records that a first-match search can never return: an earlier record has
// the same wavelength and species code, so it matches every measured line
// that the later one matches.
//
// Memory: 12 bytes for each record added (wavelength, code, record number),
// held in fixed chunks that are never copied or written ahead, so the peak is
// 12 bytes per record plus the unfilled page of one chunk for each piece of
// the list read apart: at most 600 MB for the 50,000,000 records a search can
// read. Nothing else grows with the list. check keeps it only for the parts
// of a list that are out of wavelength order (piece_duplicates.h).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace ewdeck::tools {

class DuplicateRecords {
 public:
  static constexpr std::size_t chunk_entries = std::size_t{1} << 16;

  // No default values: a chunk is allocated without being written, so that
  // only the entries added to it take memory.
  struct Entry {
    std::uint32_t WL;    // bits of the wavelength as the match test sees it
    std::uint32_t CODE;  // bits of the code, likewise
    std::uint32_t record;
  };
  static_assert(sizeof(Entry) == 12);
  static_assert(std::is_trivially_default_constructible_v<Entry>);

  struct Duplicate {
    std::uint32_t record = 0;  // never returned ...
    std::uint32_t by = 0;      // ... because this earlier record always is
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };

  // The key of a wavelength or code: equal keys for values the match test
  // cannot tell apart. It takes values below the smallest normal float as
  // zero, and -0 equals 0: one key for all of them.
  static std::uint32_t key_of(float x) noexcept {
    if (std::fabs(x) < std::numeric_limits<float>::min()) return 0;
    return std::bit_cast<std::uint32_t>(x);
  }

  // Records must be added in file order. A NaN wavelength or code never
  // matches at all and is not added.
  void add(float WL, float CODE, std::uint32_t record) {
    if (std::isnan(WL) || std::isnan(CODE)) return;
    if (free_ == 0) new_chunk();
    Chunk& last = chunks_.back();
    last.entries[last.used++] = Entry{key_of(WL), key_of(CODE), record};
    if (--free_ == 0) sort_chunk(last);
  }

  // Takes over the entries of `later`, added for the records after these,
  // with `record_offset` added to their record numbers (they were counted
  // from the start of a later part of the list). No entry is copied or
  // touched: the offset is kept with each chunk.
  void append(DuplicateRecords&& later, std::uint32_t record_offset);

  struct Result {
    std::uint64_t count = 0;       // every duplicate record
    std::vector<Duplicate> first;  // the lowest-numbered ones, in record order
  };
  // Sorts the last chunk too: for a part of a list read on a thread, so that
  // its sort is done there.
  void seal();

  // Sorts what was added and finds every duplicate record; keeps the first
  // `keep` of them. The entries are released. With `threads`, a merge of
  // chunks out of order is cut by key into that many parts, each merged on a
  // thread of its own.
  Result finish(std::size_t keep, unsigned threads = 1);
  // The same for a few entries held apart (their records' numbers final),
  // sorted where they lie: no chunk is made for them.
  static Result finish(std::vector<Entry>& entries, std::size_t keep);

  // What the entries occupy now.
  std::size_t bytes_held() const noexcept { return chunks_.size() * chunk_entries * sizeof(Entry); }

 private:
  // A chunk is sorted as soon as it is full, by whoever filled it: the parts
  // of a list read on threads sort their chunks there.
  struct Chunk {
    std::unique_ptr<Entry[]> entries;
    std::size_t used = 0;
    bool sorted = false;
    std::uint32_t record_offset = 0;  // added to every entry's record number
  };
  static void sort_chunk(Chunk& chunk);
  void new_chunk();

  std::vector<Chunk> chunks_;
  std::size_t free_ = 0;  // entries left in the last chunk
};

}  // namespace ewdeck::tools
