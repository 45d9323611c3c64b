// Records that a first-match search can never return: an earlier record has
// the same wavelength and species code, so it matches every measured line
// that the later one matches.
//
// Memory: 12 bytes for each record added (wavelength, code, record number),
// held in fixed chunks that are never written ahead, so the peak is 12 bytes
// per record plus a chunk being filled, and 2 bytes an entry of it for its
// buckets, for each thread that fills one: at most 600 MB for the 50,000,000
// records a search can read. At the end each
// thread that looks for duplicates holds a table for the entries of one
// bucket (below), 12 bytes for each of about two entries in a thousand.
// check keeps it only for the parts of a list that are out of wavelength
// order (piece_duplicates.h).
//
// A chunk in wavelength order is kept as it is. Any other is copied,
// in the order of its entries, into buckets by a hash of its key; at the end
// each bucket of every chunk in turn, so every record of one key in file
// order, goes through a small table of the keys seen, which fits in cache:
// a record whose key is there is a duplicate of the record it names. No
// sort and no merge of the whole table. Unless the chunks in order follow
// one another, they are put in buckets at the end, each in its own memory;
// the chunks and then the buckets are taken by whichever thread is free.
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
  // The filed chunks of every table lie side by side in blocks of this many
  // entries (below).
  static constexpr std::size_t carved_block_entries = 8 * chunk_entries;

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
    if (!filling_) {
      filling_ = take_room();
      filling_used_ = 0;
    }
    filling_[filling_used_++] = Entry{key_of(WL), key_of(CODE), record};
    if (filling_used_ == chunk_entries) take_filled();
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
  // Files the chunk being filled too: for a part of a list read on a thread,
  // so that its bucketing is done there.
  void seal();

  // Finds every duplicate record among what was added; keeps the first
  // `keep` of them. The entries are released. With `threads`, the chunks
  // still to put in buckets, then the buckets, are shared out over that
  // many threads.
  Result finish(std::size_t keep, unsigned threads = 1);
  // The same for a few entries held apart (their records' numbers final),
  // sorted where they lie: no chunk is made for them.
  static Result finish(std::vector<Entry>& entries, std::size_t keep);

  // What the entries occupy now.
  std::size_t bytes_held() const noexcept {
    return (chunks_.size() + (filling_ ? 1 : 0)) * chunk_entries * sizeof(Entry);
  }

  // Buckets of a chunk out of order: few enough that copying into them is
  // one cheap pass, enough that one bucket of every chunk fits in cache.
  static constexpr std::size_t bucket_bits = 10;
  static constexpr std::size_t buckets = std::size_t{1} << bucket_bits;
  // The buckets are looked through in this many shares, each taken by the
  // next thread free: enough that the threads end together, few enough
  // that taking one costs nothing beside its entries.
  static constexpr std::size_t bucket_shares = 64;

 private:
  // A chunk is filed as soon as it is full, by whoever filled it: the parts
  // of a list read on threads put their chunks in buckets there. A chunk is
  // either sorted by key (and record), or its entries stand by bucket, each
  // bucket in the order they were added, from bucket_begin[b] to
  // bucket_begin[b + 1].
  //
  // Chunks filed one after another (on any thread) lie side by side in
  // blocks of carved_block_entries, each block freed with its last chunk:
  // a list read in many pieces maps a few blocks of the process's memory,
  // not one for each piece, whose mappings made the threads wait on the
  // process's memory lock. Only the entries written take memory.
  struct Chunk {
    std::shared_ptr<Entry[]> block;  // the block the entries lie in
    Entry* entries = nullptr;
    std::size_t used = 0;
    std::uint32_t record_offset = 0;          // added to every entry's record number
    std::vector<std::uint32_t> bucket_begin;  // empty: sorted
  };
  // A chunk with room for `count` entries, none used yet.
  static Chunk carved(std::size_t count, std::uint32_t record_offset);
  // The room a chunk is filled in: given back, once the chunk is filed, to
  // a few kept for the next tables filled (in this process, by any thread),
  // so that each piece of a list does not fault in a room of its own.
  struct ToSpareRooms {
    void operator()(Entry* room) const noexcept;
  };
  using Room = std::unique_ptr<Entry[], ToSpareRooms>;
  static Room take_room();
  // The chunk being filled goes to chunks_, copied as it is when sorted,
  // else into buckets; the room is kept for the next.
  void take_filled();
  static void put_in_buckets(const Entry* from, std::size_t count, Chunk& into);

  std::vector<Chunk> chunks_;
  Room filling_;
  std::size_t filling_used_ = 0;
};

}  // namespace ewdeck::tools
