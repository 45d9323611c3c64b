#include "textio/record_pass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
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
  std::vector<Piece> pieces;
  std::int64_t begin = start;
  for (const std::int64_t end : piece_ends(state.fd, start, size, threads * pieces_per_thread)) {
    Piece piece;
    piece.begin = begin;
    piece.stop = end == size ? RecordReader::unbounded : end;
    pieces.push_back(std::move(piece));
    begin = end;
  }

  std::atomic<std::size_t> ended_by{no_piece};
  // Visits piece i from its start with `reader`, made here or kept from the
  // visitor's last piece (a thread keeps one block for all its pieces, so
  // that no piece maps, faults in and unmaps a block of its own); a piece
  // whose reader cannot be had is left marked undone, to be visited again
  // below.
  auto visit = [&](std::size_t i, std::int64_t piece_limit, bool cancellable, std::unique_ptr<RecordReader>& reader) {
    Piece& piece = pieces[i];
    try {
      if (reader) {
        reader->restart(piece.begin, piece.stop);
      } else {
        reader =
            std::make_unique<RecordReader>(state.fd, true, piece.begin, scan_block, piece.stop, state.kept_columns);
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
  std::vector<std::unique_ptr<RecordReader>> readers(workers);
  for (std::size_t t = 0; t < workers; ++t) {
    try {
      readers[t] = std::make_unique<RecordReader>(state.fd, true, pieces[t].begin, scan_block, pieces[t].stop,
                                                  state.kept_columns);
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
  std::unique_ptr<RecordReader>& reader = readers.front();  // for the pieces visited again: idle by now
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
    if (piece.end == PieceRecords::End::end_mark) pass.ended_by_mark = true;
    const bool at_limit = limit.stops && before >= limit.records;
    if (piece.end != PieceRecords::End::end_of_file || at_limit || i + 1 == pieces.size()) {
      pass.last_record_unterminated = !pass.ended_by_mark && piece.unterminated && piece.records > 0;
      break;
    }
  }
  pass.records = before;
  state.position = position;
  if (state.reader) state.reader->reset(position);
  return pass;
}

}  // namespace ewdeck::textio
