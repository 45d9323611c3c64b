#include "textio/record_pass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "textio/scan_workers.h"

namespace ewdeck::textio {

namespace {

constexpr std::size_t no_piece = static_cast<std::size_t>(-1);

struct Piece {
  std::int64_t begin = 0;
  std::int64_t stop = RecordReader::unbounded;           // the last piece reads to the real end of the file
  PieceRecords::End end = PieceRecords::End::cancelled;  // not visited yet
  std::int64_t records = 0;
  int os_error = 0;
  bool unterminated = false;
  std::int64_t end_position = 0;
  std::exception_ptr failure;  // thrown by the visitor (out of memory)
};

// Where each piece begins: just after a line feed, as the search cuts its
// chunks (scan_chunk_offsets), large ones first and ever smaller ones toward
// the end, so that the threads end the pass within a small piece of each
// other and one that waits for a CPU holds up no more than the piece it has.
// The boundaries are found by the threads that take the pieces, instead of
// one after another on this thread before any piece is read. A piece may
// hold no record (one record longer than itself).
class PieceBounds {
 public:
  PieceBounds(int fd, std::int64_t start, std::int64_t size, unsigned threads, std::int64_t least_bytes)
      : fd_(fd),
        start_(start),
        size_(size),
        offsets_(piece_offsets(start, size, threads, least_bytes)),
        stretches_(offsets_.size()) {
    for (std::atomic<std::int64_t>& stretch : stretches_) stretch.store(unread, std::memory_order_relaxed);
  }
  std::size_t count() const noexcept { return offsets_.size(); }
  // Just after the first line feed at or after the byte before the piece's
  // offset (the file's size when there is none, or the file cannot be read
  // there). The bytes from there to the next piece's are read once, by
  // whichever thread asks first; one that finds no line feed in them goes on
  // to the next piece's, so that a record longer than many pieces is read
  // through once, not once for every piece it covers.
  std::int64_t begin(std::size_t piece) noexcept {
    if (piece == 0) return start_;
    for (std::size_t i = piece; i < offsets_.size(); ++i) {
      std::atomic<std::int64_t>& stretch = stretches_[i];
      std::int64_t found = stretch.load(std::memory_order_acquire);
      if (found == unread && stretch.compare_exchange_strong(found, reading, std::memory_order_acq_rel)) {
        found = after_line_feed(i);
        stretch.store(found, std::memory_order_release);
        stretch.notify_all();
      }
      while (found == reading) {
        stretch.wait(reading, std::memory_order_acquire);
        found = stretch.load(std::memory_order_acquire);
      }
      if (found != no_line_feed) return found;
    }
    return size_;
  }
  // The last piece reads to the real end of the file.
  std::int64_t stop(std::size_t piece) noexcept {
    return piece + 1 == offsets_.size() ? RecordReader::unbounded : begin(piece + 1);
  }

 private:
  // What is known of a piece's stretch, the bytes from the one before its
  // offset to the one before the next piece's, if not the offset after its
  // first line feed.
  static constexpr std::int64_t unread = -1;
  static constexpr std::int64_t reading = -2;
  static constexpr std::int64_t no_line_feed = -3;

  // The search's cut, its smallest pieces made larger where a very large
  // file would need more than the visitors number (max_pass_pieces).
  static std::vector<std::int64_t> piece_offsets(std::int64_t start, std::int64_t size, unsigned threads,
                                                 std::int64_t least_bytes) {
    std::int64_t least = std::max<std::int64_t>(1, least_bytes);
    for (;;) {
      std::vector<std::int64_t> offsets = scan_chunk_offsets(start, size, threads, least);
      if (offsets.size() <= max_pass_pieces) return offsets;
      least =
          least > std::numeric_limits<std::int64_t>::max() / 2 ? std::numeric_limits<std::int64_t>::max() : least * 2;
    }
  }

  // The offset just after the first line feed in the piece's stretch, or
  // no_line_feed; the file's size where it cannot be read.
  std::int64_t after_line_feed(std::size_t piece) const noexcept {
    const std::int64_t end = piece + 1 < offsets_.size() ? offsets_[piece + 1] - 1 : size_;
    char block[4096];
    for (std::int64_t from = offsets_[piece] - 1; from < end;) {
      const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - from, sizeof block));
      const ssize_t got = ::pread(fd_, block, wanted, static_cast<off_t>(from));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return size_;
      if (const void* feed = std::memchr(block, '\n', static_cast<std::size_t>(got)); feed != nullptr) {
        return from + (static_cast<const char*>(feed) - block) + 1;
      }
      from += got;
    }
    return end == size_ ? size_ : no_line_feed;
  }

  int fd_;
  std::int64_t start_;
  std::int64_t size_;
  std::vector<std::int64_t> offsets_;  // where each piece nominally begins
  std::vector<std::atomic<std::int64_t>> stretches_;
};

// A piece's reader on cache lines of its own. The readers of one pass are
// made one after another on one thread: side by side in memory, their
// threads would fight over the lines each updates with every record.
struct alignas(128) PassReader : RecordReader {
  using RecordReader::RecordReader;
  [[maybe_unused]] char apart[128]{};
};

// The pass's readers with their blocks, kept from one pass to the next (a
// list read again because it changed, a build's passes). Freeing a block
// unmaps it, which stops every other thread of the process to flush its
// mappings: a dozen of them at the end of every pass, on the thread that
// goes on to report, before any of it is written. At most one pass's
// readers are kept.
class PassReaderShelf {
 public:
  // A reader for fd from `begin`: one kept, or a new one (which may throw
  // std::bad_alloc).
  std::unique_ptr<PassReader> take(int fd, std::int64_t begin, std::size_t kept) {
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = count_; i-- > 0;) {
        if (readers_[i]->kept() != kept) continue;
        std::unique_ptr<PassReader> reader = std::move(readers_[i]);
        readers_[i] = std::move(readers_[--count_]);
        reader->reopen(fd, begin, RecordReader::unbounded);
        return reader;
      }
    }
    return std::make_unique<PassReader>(fd, true, begin, scan_block, RecordReader::unbounded, kept);
  }
  // Kept unless the shelf is full.
  void give_back(std::unique_ptr<PassReader> reader) noexcept {
    const std::lock_guard lock(mutex_);
    if (count_ < readers_.size()) readers_[count_++] = std::move(reader);
  }

 private:
  std::mutex mutex_;
  std::array<std::unique_ptr<PassReader>, ScanOptions::max_scan_threads> readers_;
  std::size_t count_ = 0;
};

// Asked for before the process's workers: where a pass is the process's
// first parallel read (a tool's), it is made before them and so goes after
// them when the process ends, its blocks unmapped with no other thread left
// to stop.
PassReaderShelf& pass_reader_shelf() {
  static PassReaderShelf shelf;
  return shelf;
}

}  // namespace

PassResult pass_records(Units& units, int unit, const PlainRecordCheck& layout, RecordVisitor& visitor, PassLimit limit,
                        const ScanOptions& options) {
  UnitState& state = units.state(unit);
  const std::int64_t start = state.position;
  const unsigned threads = scan_threads(options);
  struct stat info {};
  const bool parallel = threads > 1 && state.regular && state.seekable && ::fstat(state.fd, &info) == 0 &&
                        info.st_size - start >= options.parallel_bytes && info.st_size > start;

  PassResult pass;
  if (!parallel) {
    if (!state.reader) {
      state.reader = std::make_unique<RecordReader>(state.fd, state.seekable, state.position, scan_block,
                                                    RecordReader::unbounded, state.kept_columns);
    }
    PieceRecords records(*state.reader, layout, nullptr, 0);
    visitor.visit(0, records, limit.records);
    if (records.end() == PieceRecords::End::end_of_file || records.end() == PieceRecords::End::end_mark) {
      for (const std::size_t again : visitor.pieces_again(1)) {
        if (again != 0 || !records.can_restart()) continue;
        records.restart();
        visitor.visit(0, records, limit.records);
      }
    }
    state.position = state.reader->position();
    if (records.end() == PieceRecords::End::os_error) units.fail(ErrorNumber::read_error, unit, records.os_error());
    pass.pieces.push_back(PassPiece{0, start, 0, records.records()});
    pass.records = records.records();
    pass.ended_by_mark = records.end() == PieceRecords::End::end_mark;
    pass.last_record_unterminated = !pass.ended_by_mark && state.reader->last_record_unterminated();
    return pass;
  }

  const auto size = static_cast<std::int64_t>(info.st_size);
  PieceBounds bounds(state.fd, start, size, threads, options.least_chunk_bytes);
  std::vector<Piece> pieces(bounds.count());

  std::atomic<std::size_t> ended_by{no_piece};
  // Visits piece i from its start with `reader`, made here or kept from the
  // visitor's last piece (a thread keeps one block for all its pieces, so
  // that no piece maps, faults in and unmaps a block of its own); a piece
  // whose reader cannot be had is left marked undone, to be visited again
  // below.
  auto visit = [&](std::size_t i, std::int64_t piece_limit, bool cancellable, std::unique_ptr<PassReader>& reader) {
    Piece& piece = pieces[i];
    piece.begin = bounds.begin(i);
    piece.stop = bounds.stop(i);
    try {
      if (reader) {
        reader->restart(piece.begin, piece.stop);
      } else {
        reader = std::make_unique<PassReader>(state.fd, true, piece.begin, scan_block, piece.stop, state.kept_columns);
      }
    } catch (const std::bad_alloc&) {
      piece.end = PieceRecords::End::cancelled;  // visited again below, where a failure can be reported
      return;
    }
    PieceRecords records(*reader, layout, cancellable ? &ended_by : nullptr, i);
    piece.failure = nullptr;
    try {
      visitor.visit(i, records, piece_limit);
    } catch (...) {
      piece.failure = std::current_exception();
      records.end_pass();
    }
    piece.end = records.end();
    piece.records = records.records();
    piece.os_error = records.os_error();
    piece.unterminated = reader->last_record_unterminated();
    piece.end_position = reader->position();
    if (piece.end == PieceRecords::End::end_mark || piece.end == PieceRecords::End::ended ||
        piece.end == PieceRecords::End::os_error) {
      std::size_t seen = ended_by.load();
      while (i < seen && !ended_by.compare_exchange_weak(seen, i)) {
      }
    }
  };
  // Each thread takes the next piece not yet taken, in file order, until
  // none is left: a thread that starts late, or that the machine runs
  // slower, takes fewer pieces instead of holding up the end of the pass.
  // Their blocks are made here, before any of them reads: memory mapped
  // while the others fault theirs in would hold them up. Under a limit on
  // memory (ulimit -v) the blocks that can be had decide how many workers
  // there are, down to this thread alone, so that no piece ever waits for a
  // block it might not get.
  std::size_t workers = std::min<std::size_t>(threads, pieces.size());
  PassReaderShelf& shelf = pass_reader_shelf();
  std::vector<std::unique_ptr<PassReader>> readers(workers);
  // However the pass ends, its readers go back on the shelf.
  struct Shelve {
    PassReaderShelf& shelf;
    std::vector<std::unique_ptr<PassReader>>& readers;
    ~Shelve() {
      for (std::unique_ptr<PassReader>& reader : readers) {
        if (reader) shelf.give_back(std::move(reader));
      }
    }
  } shelve{shelf, readers};
  for (std::size_t t = 0; t < workers; ++t) {
    try {
      readers[t] = shelf.take(state.fd, start, state.kept_columns);
    } catch (const std::bad_alloc&) {
      workers = t;
      readers.resize(workers);
      break;
    }
  }
  if (workers == 0) throw std::bad_alloc();  // not one block: the run is out of memory
  // The pieces listed (by number), shared out so among the workers.
  auto share_out = [&](const std::vector<std::size_t>& listed) {
    std::atomic<std::size_t> next{0};
    auto take = [&](std::size_t worker) {
      for (std::size_t k = next.fetch_add(1); k < listed.size(); k = next.fetch_add(1)) {
        visit(listed[k], limit.records, true, readers[worker]);
      }
    };
    scan_workers().run(std::min(workers, listed.size()), take);  // every piece listed has been taken here
  };
  std::vector<std::size_t> every(pieces.size());
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
  share_out(every);

  // The pieces within the pass so far: up to the first that ended it.
  std::size_t within = 0;
  while (within < pieces.size()) {
    const PieceRecords::End end = pieces[within++].end;
    if (end != PieceRecords::End::end_of_file && end != PieceRecords::End::cancelled) break;
  }
  std::vector<std::size_t> again = visitor.pieces_again(within);
  std::erase_if(again, [&](std::size_t i) { return i >= pieces.size(); });
  if (!again.empty()) share_out(again);

  // In file order: a piece left undone is visited here; one in which the
  // limit falls (or, when records beyond it are read, one after it) is
  // visited again with the records that are left within it.
  std::int64_t before = 0;
  std::int64_t position = start;
  // Whether the last record read so far had no line feed after it: a piece
  // with no record leaves it as the pieces before it left it.
  bool unterminated = false;
  std::unique_ptr<PassReader>& reader = readers.front();  // for the pieces visited again: idle by now
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    const std::int64_t left = std::max<std::int64_t>(0, limit.records - before);
    if (piece.end == PieceRecords::End::cancelled || piece.records > left) visit(i, left, false, reader);
    if (piece.failure) std::rethrow_exception(piece.failure);
    if (piece.end == PieceRecords::End::cancelled) throw std::bad_alloc();
    if (piece.end == PieceRecords::End::os_error) {
      state.position = piece.end_position;
      units.fail(ErrorNumber::read_error, unit, piece.os_error);
    }
    pass.pieces.push_back(PassPiece{i, piece.begin, before, piece.records});
    before += piece.records;
    position = piece.end_position;
    if (piece.records > 0) unterminated = piece.unterminated;
    if (piece.end == PieceRecords::End::end_mark) pass.ended_by_mark = true;
    const bool at_limit = limit.stops && before >= limit.records;
    if (piece.end != PieceRecords::End::end_of_file || at_limit || i + 1 == pieces.size()) {
      pass.last_record_unterminated = !pass.ended_by_mark && unterminated;
      break;
    }
  }
  pass.records = before;
  state.position = position;
  if (state.reader) state.reader->reset(position);
  return pass;
}

}  // namespace ewdeck::textio
