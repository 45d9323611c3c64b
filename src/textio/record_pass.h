// A pass over every record of a unit, for the tools that must see each record
// (count it, classify it, list it) rather than stop at the first one taken.
// Records are read as the scan reads them: the record end found and the
// record proved plain in one go over its bytes (PlainRecordCheck), so a tool
// converts only what its rules need.
//
// On a large regular file the pass runs in parallel: the file is cut into
// pieces at line feeds, ever smaller ones toward its end, each piece is
// visited by one of the threads with its records numbered from 1, and the
// pieces are handed back in file order with the records before each, so that
// whatever a tool merges from them is what one record-by-record read gives.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "textio/plain_record.h"
#include "textio/record_reader.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace ewdeck::textio {

// The records of one piece, in order.
class PieceRecords {
 public:
  struct Record {
    std::string_view chars;    // cut after the unit's kept columns
    bool plain = false;        // proved readable by the layout check
    std::uint64_t length = 0;  // the whole length, the characters passed over included
    std::int64_t number = 0;   // its place in the piece, from 1
  };

  PieceRecords(RecordReader& reader, const PlainRecordCheck& layout, const std::atomic<std::size_t>* ended_by,
               std::size_t piece) noexcept
      : reader_(reader),
        layout_(layout),
        ended_by_(ended_by),
        piece_(piece),
        begin_(reader.position()),
        stop_(reader.stop()) {}

  // The next record (valid until the next call), or false at the piece's end:
  // the end of the file or of the piece, the 0x1A record, a refused read, or
  // an earlier piece that ended the pass.
  bool next(Record& record) {
    if (ended_by_ != nullptr && records_ % cancel_interval == 0 &&
        ended_by_->load(std::memory_order_relaxed) < piece_) {
      end_ = End::cancelled;
      return false;
    }
    const std::string_view unread = reader_.unread();
    const std::optional<PlainRecordCheck::Cut> cut =
        unread.empty() ? std::nullopt : layout_.cut_and_check(unread.data());
    if (cut && cut->line_feed < unread.size()) {
      record.chars = reader_.take_record(cut->line_feed);
      record.plain = cut->plain;
    } else {
      const RecordReader::Fetched fetched = reader_.next();
      if (fetched.kind == RecordReader::Fetched::Kind::os_error) {
        end_ = End::os_error;
        os_error_ = fetched.os_error;
        return false;
      }
      if (fetched.kind == RecordReader::Fetched::Kind::end_of_file) {
        end_ = reader_.ended_by_mark() ? End::end_mark : End::end_of_file;
        return false;
      }
      record.chars = fetched.chars;
      record.plain = layout_.is_plain_in_buffer(record.chars);
    }
    record.length = reader_.last_length();
    record.number = ++records_;
    return true;
  }

  // The same, but first passes over records that are plain and turned away
  // by `sums` (PlainRecordCheck::DigitSums): they count as read, at most
  // `max_records` (above 0) read in all, the one handed out included. For a
  // visitor that has no use for such a record, as the scan has none; a few
  // of them (at the end of the reader's block) are still handed out.
  bool next(Record& record, const PlainRecordCheck::DigitSums& sums, std::int64_t max_records) {
    return next(record, sums, PlainRecordCheck::PrefixWindow{}, max_records);
  }
  // The same, passing over too the plain records that `prefix` turns away
  // on their wavelength's first characters.
  bool next(Record& record, const PlainRecordCheck::DigitSums& sums, const PlainRecordCheck::PrefixWindow& prefix,
            std::int64_t max_records) {
    for (std::int64_t left = max_records - 1; left > 0;) {
      // A run stops at the next count at which to ask whether to give up.
      const std::int64_t run_limit = std::min(left, cancel_interval - records_ % cancel_interval);
      if (ended_by_ != nullptr && records_ % cancel_interval == 0 &&
          ended_by_->load(std::memory_order_relaxed) < piece_) {
        break;  // next() says so
      }
      const std::string_view unread = reader_.unread();
      if (unread.empty()) break;
      const PlainRecordCheck::Run passed =
          layout_.pass_plain_run(unread.data(), unread.size(), static_cast<std::size_t>(run_limit), sums, prefix);
      if (passed.records > 0) {
        take_run(passed);
        records_ += static_cast<std::int64_t>(passed.records);
        left -= static_cast<std::int64_t>(passed.records);
      }
      if (static_cast<std::int64_t>(passed.records) == run_limit) continue;
      // The record after the run, cut and checked already, unless the next
      // count at which to ask whether to give up is reached.
      if (!passed.next || records_ % cancel_interval == 0) break;
      record.chars = reader_.take_record(passed.next->line_feed);
      record.plain = passed.next->plain;
      record.length = reader_.last_length();
      record.number = ++records_;
      return true;
    }
    return next(record);
  }
  // The same, passing over too the plain records that `codes` says are of no
  // use (PlainRecordCheck::CodeTexts). A record a run set aside is handed out
  // once the run is passed over, before the record after it: the records in
  // between are of no use, so a visitor sees every record that matters in
  // file order. Its `number` is its place; records() already counts the run.
  bool next(Record& record, const PlainRecordCheck::DigitSums& sums, const PlainRecordCheck::PrefixWindow& prefix,
            const PlainRecordCheck::CodeTexts& codes, std::int64_t max_records) {
    for (std::int64_t left = max_records - 1; left > 0;) {
      const std::int64_t run_limit = std::min(left, cancel_interval - records_ % cancel_interval);
      if (ended_by_ != nullptr && records_ % cancel_interval == 0 &&
          ended_by_->load(std::memory_order_relaxed) < piece_) {
        break;
      }
      const std::string_view unread = reader_.unread();
      if (unread.empty()) break;
      PlainRecordCheck::SetAside aside;
      const PlainRecordCheck::Run passed = layout_.pass_plain_run(
          unread.data(), unread.size(), static_cast<std::size_t>(run_limit), sums, prefix, codes, aside);
      const std::int64_t before = records_;
      if (passed.records > 0) {
        take_run(passed);
        records_ += static_cast<std::int64_t>(passed.records);
        left -= static_cast<std::int64_t>(passed.records);
      }
      if (aside.index != 0) {
        // Still in the reader's block: taking records moves no bytes. The
        // record after the run is cut again on the next call.
        const char* const begin = unread.data() + aside.start;
        std::size_t size = aside.line_feed;
        if (size > 0 && begin[size - 1] == '\r') --size;
        record.chars = std::string_view(begin, std::min(size, reader_.kept()));
        record.plain = true;
        record.length = size;
        record.number = before + static_cast<std::int64_t>(aside.index);
        return true;
      }
      if (static_cast<std::int64_t>(passed.records) == run_limit) continue;
      if (!passed.next || records_ % cancel_interval == 0) break;
      record.chars = reader_.take_record(passed.next->line_feed);
      record.plain = passed.next->plain;
      record.length = reader_.last_length();
      record.number = ++records_;
      return true;
    }
    return next(record);
  }

  // Records handed out.
  std::int64_t records() const noexcept { return records_; }
  // Where the piece begins and where it stops (RecordReader::unbounded: at
  // the end of the file), and the offset of the next record.
  std::int64_t begin() const noexcept { return begin_; }
  std::int64_t stop() const noexcept { return stop_; }
  std::int64_t next_offset() const noexcept { return reader_.position(); }
  // Whether the piece can be read again from its first record: on a regular
  // file, not on a pipe.
  bool can_restart() const noexcept { return reader_.seekable(); }
  // The piece from its first record again, as when it was handed over: for a
  // visitor that finds only part-way through that it must read it another way.
  void restart() {
    reader_.restart(begin_, stop_);
    records_ = 0;
    end_ = End::reading;
    os_error_ = 0;
  }
  // No record after the last one handed out matters, in this piece or any
  // later one: the pass ends here. The visitor of the first piece may say so
  // on its own; a later piece cannot know what the earlier ones found.
  void end_pass() noexcept { end_ = End::ended; }

  enum class End { reading, end_of_file, end_mark, os_error, cancelled, ended };
  End end() const noexcept { return end_; }
  int os_error() const noexcept { return os_error_; }
  const RecordReader& reader() const noexcept { return reader_; }

 private:
  static constexpr std::int64_t cancel_interval = 4096;

  // Hands the reader a run of records passed over at the start of its unread
  // bytes: all but the last two in one piece, those two one by one, so that
  // the reader remembers them as it would have after taking every record alone.
  void take_run(const PlainRecordCheck::Run& run) noexcept {
    if (run.records >= 3) {
      reader_.take_record(run.second_last - 1);
      reader_.take_record(run.last - run.second_last - 1);
    } else if (run.records == 2) {
      reader_.take_record(run.last - 1);
    }
    reader_.take_record(run.length - (run.records >= 2 ? run.last : 0) - 1);
  }

  RecordReader& reader_;
  const PlainRecordCheck& layout_;
  const std::atomic<std::size_t>* ended_by_;
  std::size_t piece_;
  std::int64_t begin_;
  std::int64_t stop_;
  std::int64_t records_ = 0;
  End end_ = End::reading;
  int os_error_ = 0;
};

// The most pieces a pass cuts a file into. A large file is cut as the search
// cuts it, into ever smaller pieces toward its end (ScanOptions::chunk_share),
// which the threads share out as they go: 105 of them for 160 MB on 12
// threads. A file that would need more has its smallest pieces made larger.
inline constexpr std::size_t max_pass_pieces = 128;

// What a tool does with the records of one piece.
class RecordVisitor {
 public:
  // Reads the records of piece `piece` (below max_pass_pieces) and keeps
  // what the tool needs of them, numbered from 1 within the piece. Only the
  // first `limit` records lie within the pass's limit: a tool that stops
  // there stops reading, one that reads on treats the rest as beyond it.
  // Called for every piece from several threads at once, each piece taken by
  // one of them (piece 0 first); called again for one piece (start it afresh
  // then) with a smaller limit when the limit falls inside it. What it throws
  // (out of memory) is thrown again by the pass, in file order.
  virtual void visit(std::size_t piece, PieceRecords& records, std::int64_t limit) = 0;

  // Once every piece has been visited, before they are handed back: the
  // pieces to be visited again (each started afresh), for a visitor that
  // learns only from all of them together that it needs more of some. The
  // first `count` pieces lie within the pass; a visit of one of them may
  // have been cut short (and is made again later, unasked). None by default.
  // Asked of a pass of one piece too.
  virtual std::vector<std::size_t> pieces_again(std::size_t count) {
    static_cast<void>(count);
    return {};
  }

 protected:
  ~RecordVisitor() = default;
};

struct PassLimit {
  std::int64_t records = std::numeric_limits<std::int64_t>::max();
  bool stops = true;  // no record after the limit is read; otherwise they are read as beyond it
};

struct PassPiece {
  std::size_t piece = 0;     // as the visitor was told
  std::int64_t begin = 0;    // the offset of its first record
  std::int64_t before = 0;   // records of the pieces before it
  std::int64_t records = 0;  // its records
};

struct PassResult {
  std::vector<PassPiece> pieces;          // the pieces within the pass, in file order
  std::int64_t records = 0;               // records read
  bool ended_by_mark = false;             // the 0x1A record ended the records
  bool last_record_unterminated = false;  // the last record read had no line feed after it
};

// Visits every record from the unit's position to the end of the file (or
// its 0x1A record, or the limit, or the record the first piece ended the pass
// at). Afterwards the unit stands after the last record read (after the
// 0x1A record at a mark). Threads, the size worth them and the smallest
// piece (least_chunk_bytes) as in `options`; its `limit` and `stop_offset`
// are not used. A refused read is error 39.
PassResult pass_records(Units& units, int unit, const PlainRecordCheck& layout, RecordVisitor& visitor,
                        PassLimit limit = {}, const ScanOptions& options = {});

}  // namespace ewdeck::textio
