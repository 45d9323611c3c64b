#include "textio/record_scan.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "textio/record_reader.h"
#include "textio/scan_workers.h"

namespace ewdeck::textio {

namespace {

// How often a chunk's thread asks whether an earlier chunk has already stopped.
constexpr std::int64_t cancel_interval = 4096;

// How one reader's records ended.
struct ReaderStop {
  enum class Kind { taken, unreadable, end_of_file, end_mark, limit, cancelled, os_error } kind = Kind::end_of_file;
  std::int64_t records = 0;
  std::optional<std::string_view> record;    // the stopping record, or the last one read
  std::optional<std::string_view> previous;  // before an unreadable record: the record read before it
  std::int64_t end_position = 0;             // where the reader stands afterwards
  int os_error = 0;
};

// No chunk has stopped yet.
constexpr std::size_t no_chunk = static_cast<std::size_t>(-1);

// Hands the reader a run of `count` records that stand one after the other at
// the start of its unread bytes and were passed over: `length` bytes, the
// last record starting at `last`, the one before it at `second_last`. All
// but the last two go in one piece; those two are taken one by one, so that
// the reader remembers them as it would have after taking every record alone.
void take_run(RecordReader& reader, std::int64_t count, std::size_t length, std::size_t second_last,
              std::size_t last) noexcept {
  if (count >= 3) {
    reader.take_record(second_last - 1);
    reader.take_record(last - second_last - 1);
  } else if (count == 2) {
    reader.take_record(last - 1);
  }
  if (count >= 1) reader.take_record(length - (count >= 2 ? last : 0) - 1);
}

// Reads records until one is taken or unreadable, the reader ends, or `limit`
// records have been read. A chunk's thread gives up once an earlier chunk
// (`stopped_chunk` < `chunk`) has stopped: its result can no longer matter.
ReaderStop scan_reader(RecordReader& reader, const PlainRecordCheck& layout, const RecordSieve& sieve,
                       std::int64_t limit, const std::atomic<std::size_t>* stopped_chunk = nullptr,
                       std::size_t chunk = 0) {
  using Kind = ReaderStop::Kind;
  const PlainRecordCheck::DigitSums sums = sieve.digit_sums();
  const PlainRecordCheck::PrefixWindow prefix = sieve.prefix_window();
  const bool bounded = sums.allowed != PlainRecordCheck::DigitSums{}.allowed ||
                       prefix.low != PlainRecordCheck::PrefixWindow{}.low ||
                       prefix.high != PlainRecordCheck::PrefixWindow{}.high;
  std::int64_t records = 0;
  for (;;) {
    if (records == limit) return {Kind::limit, records, reader.last_record(), std::nullopt, reader.position(), 0};
    if (stopped_chunk != nullptr && records % cancel_interval == 0 &&
        stopped_chunk->load(std::memory_order_relaxed) < chunk) {
      return {Kind::cancelled, records, std::nullopt, std::nullopt, reader.position(), 0};
    }
    // Most records are found, cut and checked in one pass over their bytes
    // where they stand in the reader's buffer; a run of them passed over is
    // handed back to the reader at once. A run stops before the limit and
    // before the next count at which to ask whether to give up.
    const std::string_view unread = reader.unread();
    const std::int64_t run_limit = std::min(limit - records, cancel_interval - records % cancel_interval);
    std::int64_t run = 0;
    std::size_t length = 0, last = 0, second_last = 0;
    bool judge = false;
    while (run < run_limit && length < unread.size()) {
      std::optional<PlainRecordCheck::Cut> cut;
      if (bounded) {
        // The records the layout check and the digit sums turn away, in one
        // go; then the one after them, if any, for the sieve.
        const PlainRecordCheck::Run passed = layout.pass_plain_run(
            unread.data() + length, unread.size() - length, static_cast<std::size_t>(run_limit - run), sums, prefix);
        if (passed.records > 0) {
          second_last = passed.records >= 2 ? length + passed.second_last : last;
          last = length + passed.last;
          length += passed.length;
          run += static_cast<std::int64_t>(passed.records);
        }
        cut = passed.next;
        if (!cut || run == run_limit) break;
      } else {
        cut = layout.cut_and_check(unread.data() + length);
        if (!cut || length + cut->line_feed >= unread.size()) break;
      }
      const std::size_t line_feed = cut->line_feed;
      const char* const first = unread.data() + length;
      const std::size_t size = line_feed > 0 && first[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
      judge = !cut->plain || sieve.may_take(std::string_view(first, size));
      second_last = last;
      last = length;
      length += line_feed + 1;
      ++run;
      if (judge) break;
    }
    take_run(reader, run, length, second_last, last);
    records += run;
    if (judge) {
      const std::string_view record = *reader.last_record();
      const Verdict verdict = sieve.judge(record);
      if (verdict == Verdict::take) return {Kind::taken, records, record, std::nullopt, reader.position(), 0};
      if (verdict == Verdict::unreadable) {
        return {Kind::unreadable, records, record, reader.previous_record(), reader.position(), 0};
      }
      continue;
    }
    if (run > 0) continue;

    // A record the run could not take (near the end of the buffer, longer
    // than the window, the 0x1A record): fetched and checked apart.
    const RecordReader::Fetched fetched = reader.next();
    if (fetched.kind == RecordReader::Fetched::Kind::os_error) {
      return {Kind::os_error, records, std::nullopt, std::nullopt, reader.position(), fetched.os_error};
    }
    if (fetched.kind == RecordReader::Fetched::Kind::end_of_file) {
      return {reader.ended_by_mark() ? Kind::end_mark : Kind::end_of_file,
              records,
              reader.last_record(),
              std::nullopt,
              reader.position(),
              0};
    }
    const std::string_view record = fetched.chars;
    ++records;
    if (layout.is_plain_in_buffer(record) && !sieve.may_take(record)) continue;
    const Verdict verdict = sieve.judge(record);
    if (verdict == Verdict::take) return {Kind::taken, records, record, std::nullopt, reader.position(), 0};
    if (verdict == Verdict::unreadable) {
      return {Kind::unreadable, records, record, reader.previous_record(), reader.position(), 0};
    }
  }
}

ScanStop::Kind stop_kind(ReaderStop::Kind kind) {
  switch (kind) {
    case ReaderStop::Kind::taken:
      return ScanStop::Kind::taken;
    case ReaderStop::Kind::unreadable:
      return ScanStop::Kind::unreadable;
    case ReaderStop::Kind::limit:
      return ScanStop::Kind::limit;
    default:
      return ScanStop::Kind::end_of_file;
  }
}

// The offset just after the first line feed at or after `from`, or `size`
// when there is none (or the file cannot be read there).
std::int64_t next_record_start(int fd, std::int64_t from, std::int64_t size) {
  char block[4096];
  while (from < size) {
    const ssize_t got = ::pread(fd, block, sizeof block, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return size;
    if (const void* found = std::memchr(block, '\n', static_cast<std::size_t>(got)); found != nullptr) {
      return from + (static_cast<const char*>(found) - block) + 1;
    }
    from += got;
  }
  return size;
}

// A chunk's reader on cache lines of its own. The readers of one scan are
// made one after another on one thread: side by side in memory with each
// other or with what is allocated next, their threads would fight over the
// lines each updates with every record.
struct alignas(128) SpacedReader : RecordReader {
  using RecordReader::RecordReader;
  [[maybe_unused]] char apart[128]{};
};

// The chunk readers of the parallel scans done, kept for the next one. Made
// afresh for every scan, each one's block was faulted in again page by page,
// and freeing it unmapped it, which stops every other thread of the process
// to flush its mappings: a search of a few milliseconds paid for both on
// every thread. At most one scan's readers are kept.
class ReaderShelf {
 public:
  // A reader for [begin, stop) of fd: one kept, or a new one (which may throw
  // std::bad_alloc).
  std::unique_ptr<SpacedReader> take(int fd, std::int64_t begin, std::int64_t stop, std::size_t kept) {
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = count_; i-- > 0;) {
        if (readers_[i]->kept() != kept) continue;
        std::unique_ptr<SpacedReader> reader = std::move(readers_[i]);
        readers_[i] = std::move(readers_[--count_]);
        reader->reopen(fd, begin, stop);
        return reader;
      }
    }
    return std::make_unique<SpacedReader>(fd, true, begin, scan_block, stop, kept);
  }
  // Kept unless the shelf is full.
  void give_back(std::unique_ptr<SpacedReader> reader) noexcept {
    const std::lock_guard lock(mutex_);
    if (count_ < readers_.size()) readers_[count_++] = std::move(reader);
  }

 private:
  std::mutex mutex_;
  std::array<std::unique_ptr<SpacedReader>, ScanOptions::max_scan_threads> readers_;
  std::size_t count_ = 0;
};

ReaderShelf& reader_shelf() {
  static ReaderShelf shelf;
  return shelf;
}

constexpr ReaderStop not_scanned() noexcept {
  return {ReaderStop::Kind::cancelled, 0, std::nullopt, std::nullopt, 0, 0};
}

// A piece of the file, scanned by whichever thread comes free first: ever
// smaller ones toward the end (ScanOptions::chunk_share), as a thread on a
// machine whose CPUs other work shares may wait milliseconds for one.
struct Chunk {
  ReaderStop result = not_scanned();  // until it is scanned
  // The result's records, copied out of the reader, which goes on to the next
  // chunk; the result's views point here.
  std::string record;
  std::string previous;
};

// Where each chunk begins: just after a line feed, so that every chunk but
// the last holds whole records and the records of all chunks are those of
// the file, in order. Found by the threads as they take the chunks, not one
// after another before any of them reads; each is found once, and the chunk
// before and the chunk after see the same one.
class ChunkBounds {
 public:
  ChunkBounds(int fd, std::int64_t start, std::int64_t size, unsigned threads, std::int64_t least_chunk_bytes)
      : fd_(fd),
        size_(size),
        offsets_(scan_chunk_offsets(start, size, threads, least_chunk_bytes)),
        found_(offsets_.size()) {
    found_[0].store(start, std::memory_order_relaxed);
    for (std::size_t i = 1; i < found_.size(); ++i) found_[i].store(unknown, std::memory_order_relaxed);
  }
  std::size_t count() const noexcept { return offsets_.size(); }
  std::int64_t begin(std::size_t chunk) noexcept {
    std::int64_t known = found_[chunk].load(std::memory_order_acquire);
    if (known != unknown) return known;
    const std::int64_t found = next_record_start(fd_, offsets_[chunk] - 1, size_);
    // Another thread may have found it first: then its answer stands.
    return found_[chunk].compare_exchange_strong(known, found, std::memory_order_acq_rel) ? found : known;
  }
  // The last chunk reads to the real end of the file.
  std::int64_t stop(std::size_t chunk) noexcept {
    return chunk + 1 == offsets_.size() ? RecordReader::unbounded : begin(chunk + 1);
  }

 private:
  static constexpr std::int64_t unknown = -1;
  int fd_;
  std::int64_t size_;
  std::vector<std::int64_t> offsets_;  // where each chunk nominally begins
  std::vector<std::atomic<std::int64_t>> found_;
};

// The chunk's result no longer points into the reader. A copy that cannot be
// made leaves the chunk to be scanned again after the others.
void keep_records(Chunk& chunk) noexcept {
  ReaderStop& result = chunk.result;
  try {
    if (result.record) {
      chunk.record.assign(*result.record);
      result.record = std::string_view(chunk.record);
    }
    if (result.previous) {
      chunk.previous.assign(*result.previous);
      result.previous = std::string_view(chunk.previous);
    }
  } catch (const std::bad_alloc&) {
    result = not_scanned();
  }
}

unsigned affinity_cpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace

std::vector<std::int64_t> scan_chunk_offsets(std::int64_t start, std::int64_t size, unsigned threads,
                                             std::int64_t least_chunk_bytes) {
  const std::int64_t parts = std::int64_t{std::max(1U, threads)} * ScanOptions::chunk_share;
  const std::int64_t least =
      std::max<std::int64_t>(1, std::min(least_chunk_bytes, (size - start) / std::max(1U, threads)));
  std::vector<std::int64_t> offsets{start};
  for (std::int64_t at = start + std::max(least, (size - start) / parts); at < size;
       at += std::max(least, (size - at) / parts)) {
    offsets.push_back(at);
  }
  return offsets;
}

std::vector<std::int64_t> scan_chunk_ends(int fd, std::int64_t start, std::int64_t size, unsigned threads,
                                          std::int64_t least_chunk_bytes) {
  const std::vector<std::int64_t> offsets = scan_chunk_offsets(start, size, threads, least_chunk_bytes);
  std::vector<std::int64_t> ends;
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    const std::int64_t end = next_record_start(fd, offsets[i] - 1, size);
    if (end > (ends.empty() ? start : ends.back())) ends.push_back(end);
  }
  if (ends.empty() || ends.back() < size) ends.push_back(size);
  return ends;
}

unsigned scan_threads_available() noexcept { return std::min(affinity_cpus(), ScanOptions::max_scan_threads); }

unsigned scan_threads(const ScanOptions& options) noexcept {
  return std::min(options.threads == 0 ? scan_threads_available() : options.threads, ScanOptions::max_scan_threads);
}

ScanStop scan_records(Units& units, int unit, const PlainRecordCheck& layout, const RecordSieve& sieve,
                      const ScanOptions& options) {
  UnitState& state = units.state(unit);
  const std::int64_t start = state.position;
  const unsigned threads = scan_threads(options);

  struct stat info {};
  const bool parallel = threads > 1 && options.stop_offset == RecordReader::unbounded && state.regular &&
                        state.seekable && ::fstat(state.fd, &info) == 0 &&
                        info.st_size - start >= options.parallel_bytes;

  auto scan_here = [&] {
    if (!state.reader) {
      state.reader = std::make_unique<RecordReader>(state.fd, state.seekable, state.position, scan_block,
                                                    options.stop_offset, state.kept_columns);
    }
    const ReaderStop stop = scan_reader(*state.reader, layout, sieve, options.limit);
    state.position = state.reader->position();
    if (stop.kind == ReaderStop::Kind::os_error) units.fail(ErrorNumber::read_error, unit, stop.os_error);
    return ScanStop{stop_kind(stop.kind), stop.records, stop.record, stop.previous};
  };
  if (!parallel) return scan_here();

  // Every thread's block is made here, before any chunk is read: under a
  // limit on memory (ulimit -v) the blocks that can be had decide how many
  // threads scan, down to reading on this thread alone, and no thread ever
  // needs memory it might not get.
  const auto size = static_cast<std::int64_t>(info.st_size);
  std::vector<std::unique_ptr<SpacedReader>> readers;
  // However the scan ends, its readers go back on the shelf.
  struct Shelve {
    std::vector<std::unique_ptr<SpacedReader>>& readers;
    ~Shelve() {
      for (std::unique_ptr<SpacedReader>& reader : readers) reader_shelf().give_back(std::move(reader));
    }
  } shelve{readers};
  try {
    readers.reserve(threads);
    while (readers.size() < threads)
      readers.push_back(reader_shelf().take(state.fd, start, RecordReader::unbounded, state.kept_columns));
  } catch (const std::bad_alloc&) {
    if (readers.size() < 2) {
      readers.clear();  // the blocks go back before this thread makes its own
      return scan_here();
    }
  }
  const auto workers = static_cast<unsigned>(readers.size());
  ChunkBounds bounds(state.fd, start, size, workers, options.least_chunk_bytes);
  std::vector<Chunk> chunks(bounds.count());
  // Chunks are handed out in file order, so that the earlier ones, which
  // decide, are done first, and none is begun once an earlier one has stopped.
  std::atomic<std::size_t> next_chunk{0};
  std::atomic<std::size_t> stopped_chunk{no_chunk};
  auto scan_in_turn = [&](std::size_t worker) {
    RecordReader& reader = *readers[worker];
    for (;;) {
      const std::size_t i = next_chunk.fetch_add(1, std::memory_order_relaxed);
      if (i >= chunks.size() || stopped_chunk.load(std::memory_order_relaxed) < i) return;
      Chunk& chunk = chunks[i];
      reader.restart(bounds.begin(i), bounds.stop(i));
      chunk.result = scan_reader(reader, layout, sieve, options.limit, &stopped_chunk, i);
      const ReaderStop::Kind kind = chunk.result.kind;
      if (kind == ReaderStop::Kind::taken || kind == ReaderStop::Kind::unreadable ||
          kind == ReaderStop::Kind::end_mark || kind == ReaderStop::Kind::os_error || kind == ReaderStop::Kind::limit) {
        std::size_t seen = stopped_chunk.load();
        while (i < seen && !stopped_chunk.compare_exchange_weak(seen, i)) {
        }
      }
      keep_records(chunk);
    }
  };
  scan_workers().run(readers.size(), scan_in_turn);  // every chunk has been scanned here, or given up

  // Combined in file order: the first chunk that stopped decides, with the
  // records of the chunks before it counted in.
  std::int64_t before = 0;
  std::optional<std::string_view> last;
  auto finish = [&](ScanStop::Kind kind, std::int64_t records, std::optional<std::string_view> record,
                    std::optional<std::string_view> previous, std::int64_t position) {
    if (record) {
      state.scan_copy.assign(record->data(), record->size());
      record = std::string_view(state.scan_copy);
    }
    if (previous) {
      state.scan_previous_copy.assign(previous->data(), previous->size());
      previous = std::string_view(state.scan_previous_copy);
    }
    state.position = position;
    if (state.reader) state.reader->reset(position);
    return ScanStop{kind, records, record, previous};
  };
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    Chunk& chunk = chunks[i];
    ReaderStop& result = chunk.result;
    const std::int64_t left = options.limit - before;
    // A chunk left undone, or one in which the limit falls: scanned again here,
    // alone, with exactly the records that are left.
    if (result.kind == ReaderStop::Kind::cancelled || result.records >= left) {
      // Not with the reader the chunk before was scanned again with, if it
      // was: its last record may still be needed.
      RecordReader& reader = *readers[i % 2];
      reader.restart(bounds.begin(i), bounds.stop(i));
      result = scan_reader(reader, layout, sieve, left);
    }
    switch (result.kind) {
      case ReaderStop::Kind::os_error:
        units.fail(ErrorNumber::read_error, unit, result.os_error);
      case ReaderStop::Kind::unreadable:
        // The record before the first of a chunk is the last of the chunks before.
        return finish(ScanStop::Kind::unreadable, before + result.records, result.record,
                      result.records == 1 ? last : result.previous, result.end_position);
      case ReaderStop::Kind::taken:
      case ReaderStop::Kind::limit:
        return finish(stop_kind(result.kind), before + result.records, result.record, std::nullopt,
                      result.end_position);
      case ReaderStop::Kind::end_mark:
        return finish(ScanStop::Kind::end_of_file, before + result.records, result.record ? result.record : last,
                      std::nullopt, result.end_position);
      case ReaderStop::Kind::end_of_file:
      case ReaderStop::Kind::cancelled:
        break;
    }
    if (result.record) last = result.record;
    before += result.records;
    if (i + 1 == chunks.size()) {
      return finish(ScanStop::Kind::end_of_file, before, last, std::nullopt, result.end_position);
    }
  }
  return finish(ScanStop::Kind::end_of_file, before, last, std::nullopt, start);
}

}  // namespace ewdeck::textio
