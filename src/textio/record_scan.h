// A scan over a unit's records that converts only what it must. The caller
// supplies two tests: a cheap one on records whose fields are proved readable
// (PlainRecordCheck), which may only say "this one cannot be taken", and the
// exact one, which decodes a record and says whether it is taken, passed over
// or unreadable. The scan stops at the first record taken or unreadable, in
// file order, exactly where a record-by-record read would have stopped.
//
// On a large regular file the scan runs in parallel: the file is cut into
// chunks at line feeds, large ones first and ever smaller ones after them,
// which the threads take in file order as they come free; each chunk is
// scanned for its first stop, and the results are combined in file order, so
// the outcome is the sequential one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "textio/plain_record.h"
#include "textio/units.h"

namespace ewdeck::textio {

enum class Verdict : std::uint8_t { pass, take, unreadable };

// The block each scanning reader reads through: small enough to stay in a
// core's own cache while it is scanned.
inline constexpr std::size_t scan_block = std::size_t{256} << 10;

// Both tests are called from several threads at once: they must not change
// anything shared.
class RecordSieve {
 public:
  // A record proved readable: false when it cannot be taken. Must never be
  // false for a record the exact test would take.
  virtual bool may_take(std::string_view record) const noexcept = 0;
  // Any other record: the exact decision.
  virtual Verdict judge(std::string_view record) const noexcept = 0;
  // A bound the scan applies itself, in its pass over the bytes, before it
  // asks may_take: a record proved readable whose field's digits sum to a
  // value not allowed is passed over. Must allow every sum a record the exact
  // test would take can have. By default nothing is bounded.
  virtual PlainRecordCheck::DigitSums digit_sums() const noexcept { return {}; }
  // And a bound on a field's value by its first eight characters, applied
  // in the same pass to the records the digit sums let through. Must hold
  // every value a record the exact test would take can have.
  virtual PlainRecordCheck::PrefixWindow prefix_window() const noexcept { return {}; }

 protected:
  ~RecordSieve() = default;
};

struct ScanStop {
  enum class Kind { taken, unreadable, end_of_file, limit } kind = Kind::end_of_file;
  // Records read, the stopping one included; an end of file (or the 0x1A
  // record) is not a record.
  std::int64_t records = 0;
  // The record taken or unreadable; at end of file or at the limit the last
  // record read, if any. Valid until the next operation on the unit.
  std::optional<std::string_view> record;
  // For an unreadable record, the record read before it in this scan, if any:
  // a decode that fails leaves its later fields as that record set them.
  std::optional<std::string_view> previous;
};

struct ScanOptions {
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();  // at most this many records are read
  // Threads for a large regular file; 0 means one per CPU this process may
  // run on, up to max_scan_threads.
  unsigned threads = 0;
  // Smallest file worth scanning in parallel.
  std::int64_t parallel_bytes = default_parallel_bytes;
  // Smallest chunk of a parallel scan worth a restart of its reader.
  std::int64_t least_chunk_bytes = default_least_chunk_bytes;
  // A scan that is one of several over parts of a file, each on a unit of
  // its own: the unit's records end at this offset (a record start), as at
  // an end of file. Takes effect at the unit's first scan; -1: the file's end.
  std::int64_t stop_offset = -1;

  // Past about a dozen threads the copying of the file's pages by the
  // kernel, not the checking, sets the pace; each thread holds one block.
  static constexpr unsigned max_scan_threads = 12;
  // Each chunk is this share, for each thread, of the bytes not yet cut
  // (a chunk of 1 / (4 x threads) of them): the first chunks a quarter of a
  // thread's share, the last ones small, so that the threads end a scan
  // within a small chunk of each other, and one that waits for a CPU (on a
  // machine other work shares, for a scheduler slice or more) holds up no
  // more than the chunk it has: the others take on the ones it has not
  // reached. None smaller than least_chunk_bytes, unless the file has fewer
  // bytes than that per thread.
  static constexpr unsigned chunk_share = 4;
  static constexpr std::int64_t default_least_chunk_bytes = std::int64_t{1} << 20;
  static constexpr std::int64_t default_parallel_bytes = std::int64_t{8} << 20;
};

// Scans from the unit's position. Afterwards the unit stands after the
// stopping record (at end of file: at the end, or after the 0x1A record). A
// refused read is error 39, as for any read.
ScanStop scan_records(Units& units, int unit, const PlainRecordCheck& layout, const RecordSieve& sieve,
                      const ScanOptions& options = {});

// The threads a parallel scan would use here: the CPUs of this process's
// affinity mask, at most max_scan_threads.
unsigned scan_threads_available() noexcept;

// The threads a pass with these options uses for a large regular file: the
// options' count, or scan_threads_available() for 0, at most max_scan_threads.
unsigned scan_threads(const ScanOptions& options) noexcept;

// Where the chunks of a parallel scan of [start, size) on `threads` threads
// nominally begin, the first at `start`: each chunk is 1 / (chunk_share x
// threads) of the bytes left before it, but no smaller than
// `least_chunk_bytes`, or than 1 / threads of them all where that is less.
// A chunk's records begin after the first line feed at or after the byte
// before its offset (the first chunk's at `start`).
std::vector<std::int64_t> scan_chunk_offsets(std::int64_t start, std::int64_t size, unsigned threads,
                                             std::int64_t least_chunk_bytes = ScanOptions::default_least_chunk_bytes);

// The ends of those chunks, each just after a line feed (the last at `size`):
// the record starts of every chunk but the first, then `size`; a chunk that
// would hold no record is left out.
std::vector<std::int64_t> scan_chunk_ends(int fd, std::int64_t start, std::int64_t size, unsigned threads,
                                          std::int64_t least_chunk_bytes = ScanOptions::default_least_chunk_bytes);

}  // namespace ewdeck::textio
