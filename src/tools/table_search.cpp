#include "tools/table_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/file_stamp.h"
#include "textio/input_editing.h"
#include "textio/record_pass.h"
#include "tools/line_list_file.h"
#include "tools/plain_field_value.h"
#include "tools/table_candidates.h"
#include "tools/wavelength_prefilter.h"

namespace ewdeck::tools {

namespace {

// The rows still unresolved, tested together: a record is taken when it
// matches any of them.
class TableSieve final : public textio::RecordSieve {
 public:
  explicit TableSieve(std::vector<MeasuredLine> rows) : rows_(std::move(rows)), candidates_(rows_), prefilter_(rows_) {}

  bool may_take(std::string_view record) const noexcept override {
    // Most records are passed over on their wavelength's characters alone.
    if (prefilter_.cannot_match(record)) return false;
    // A record proved plain: its wavelength and code, exactly as the full read gives them.
    float WL = 0.0F;
    if (!value(record, deck::wl_place, WL)) return true;
    float CODE = 0.0F;
    if (!value(record, deck::code_place, CODE)) return true;
    return matches_any(WL, CODE);
  }

  textio::Verdict judge(std::string_view record) const noexcept override {
    deck::RunState scratch;
    const deck::LineListTargets targets(scratch);
    if (textio::decode_record(record, deck::line_list_record, targets.targets()) != textio::DecodeStatus::ok) {
      return textio::Verdict::unreadable;
    }
    return matches_any(scratch.WL, scratch.CODE) ? textio::Verdict::take : textio::Verdict::pass;
  }

  // The rows (indices into the rows given) that the record with these values matches.
  template <typename Visit>
  void for_each_match(float WL, float CODE, Visit&& visit) const {
    candidates_.for_each(WL, CODE, [&](std::size_t i) {
      const MeasuredLine& row = rows_[i];
      if (deck::line_matches(WL, row.WLOBS, row.WLTOL, CODE, row.CODE1)) visit(i);
    });
  }

 private:
  static bool value(std::string_view record, const deck::FieldPlace& place, float& out) noexcept {
    const std::string_view field = deck::field_at(record, place);
    return plain_field_value(field, place.digits, out) ||
           textio::decode_real(field, place.digits, out) == textio::DecodeStatus::ok;
  }

  bool matches_any(float WL, float CODE) const noexcept {
    bool any = false;
    for_each_match(WL, CODE, [&](std::size_t) { any = true; });
    return any;
  }

  std::vector<MeasuredLine> rows_;
  CandidateRows candidates_;
  WavelengthPrefilter prefilter_;
};

// How one stretch of the list ended for the rows: each row's first match in
// it, or the unreadable record that stopped the stretch, with record numbers
// counted from the stretch's first record.
struct Stretch {
  std::vector<RowOutcome> rows;
  std::int64_t records = 0;  // records read
  bool stopped = false;      // by an unreadable record
  bool file_ended = false;   // by the end of the file (or its 0x1A record) before the stretch's end
};

// The rows resolved in order along `unit` from where it stands, at most
// `limit` records: one scan for all rows left, restarted after each record
// taken with the rows it did not match.
Stretch resolve_along(textio::Units& units, int unit, const std::vector<MeasuredLine>& rows, std::int64_t limit,
                      const textio::ScanOptions& options) {
  Stretch stretch;
  stretch.rows.resize(rows.size());
  std::vector<std::size_t> left(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) left[i] = i;

  deck::RunState scratch;
  const deck::LineListTargets targets(scratch);
  std::int64_t& read = stretch.records;
  while (!left.empty() && read < limit) {
    std::vector<MeasuredLine> unresolved;
    unresolved.reserve(left.size());
    for (const std::size_t i : left) unresolved.push_back(rows[i]);
    const TableSieve sieve(std::move(unresolved));

    textio::ScanOptions scan = options;
    scan.limit = limit - read;
    const textio::ScanStop stop = textio::scan_records(units, unit, targets.plain_check(), sieve, scan);
    read += stop.records;

    if (stop.kind == textio::ScanStop::Kind::unreadable) {
      stretch.stopped = true;
      for (const std::size_t i : left) stretch.rows[i] = {RowOutcome::Kind::stopped, read, std::string(*stop.record)};
      return stretch;
    }
    if (stop.kind == textio::ScanStop::Kind::end_of_file) {
      // The end of the stretch, or of the file before it (its 0x1A record).
      const textio::UnitState* const state = units.find(unit);
      stretch.file_ended =
          options.stop_offset == -1 || state->reader->ended_by_mark() || state->position < options.stop_offset;
      return stretch;
    }
    if (stop.kind != textio::ScanStop::Kind::taken) return stretch;

    // The record taken was judged readable, so this decode succeeds.
    textio::decode_record(*stop.record, deck::line_list_record, targets.targets());
    std::vector<std::size_t> still_left;
    std::vector<bool> matched(left.size(), false);
    sieve.for_each_match(scratch.WL, scratch.CODE, [&](std::size_t j) { matched[j] = true; });
    for (std::size_t j = 0; j < left.size(); ++j) {
      if (matched[j]) {
        stretch.rows[left[j]] = {RowOutcome::Kind::found, read, std::string(*stop.record)};
      } else {
        still_left.push_back(left[j]);
      }
    }
    left = std::move(still_left);
  }
  return stretch;
}

// The records of [begin, end): its line feeds, and a last line without one
// at the end of the file. Nothing when the file cannot be read.
std::optional<std::int64_t> records_between(int fd, std::int64_t begin, std::int64_t end, bool at_end_of_file) {
  std::vector<char> block(std::size_t{1} << 18);
  std::int64_t records = 0;
  char last = '\n';
  for (std::int64_t at = begin; at < end;) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(end - at, static_cast<std::int64_t>(block.size())));
    const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(got);
    records += std::count(block.data(), block.data() + n, '\n');
    last = block[n - 1];
    at += got;
  }
  if (at_end_of_file && end > begin && last != '\n') ++records;
  return records;
}

// A stretch of the file scanned by a thread of its own: its bytes, its
// records, the unit it is read on.
struct Piece {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int64_t records = 0;
  int unit = 0;
  Stretch result;
  std::exception_ptr failure;
};

// Units the pieces after the first are read on. They stay open to the end of
// the run: closing a descriptor of the list would drop this process's shared
// lock on it.
constexpr int first_piece_unit = 1000;

// One pass for the whole table, from where the list stands.
std::vector<RowOutcome> search_table_once(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                          const textio::ScanOptions& options) {
  const std::int64_t limit = std::min<std::int64_t>(options.limit, deck::max_records_per_search);
  const textio::UnitState& list = *units.find(line_list_unit);
  const unsigned threads = textio::scan_threads(options);
  struct stat info {};
  const bool parallel = !rows.empty() && threads > 1 && list.regular && ::fstat(list.fd, &info) == 0 &&
                        info.st_size - list.position >= options.parallel_bytes;
  textio::ScanOptions one_thread = options;
  one_thread.threads = 1;
  if (!parallel) return resolve_along(units, line_list_unit, rows, limit, one_thread).rows;

  // The rows resolved in each piece of the file at once, each piece for all
  // rows; then, in file order, a row's first piece with a match gives its
  // record, unless an earlier piece stopped on an unreadable record first.
  const std::int64_t start = list.position;
  const auto size = static_cast<std::int64_t>(info.st_size);
  std::vector<Piece> pieces;
  for (const std::int64_t end : textio::piece_ends(list.fd, start, size, threads)) {
    pieces.push_back(Piece{pieces.empty() ? start : pieces.back().end, end, 0, 0, {}, nullptr});
  }
  const std::string path = list.path;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    Piece& piece = pieces[k];
    piece.unit = k == 0 ? line_list_unit : first_piece_unit + static_cast<int>(k);
    if (k > 0) {
      // Opened once: a pass read again reuses it, as opening a unit closes
      // what it held before, and closing any descriptor of the list drops
      // this process's lock.
      if (units.find(piece.unit) == nullptr) {
        textio::OpenRequest request = deck::line_list_request(path);
        request.number = piece.unit;
        request.shared = false;  // the list's own unit holds the lock
        units.open_unit(request);
      }
      units.return_to(piece.unit, textio::UnitMark{piece.begin});
    }
  }

  auto scan_piece = [&](std::size_t k) {
    Piece& piece = pieces[k];
    try {
      textio::ScanOptions bounded = one_thread;
      if (piece.end != size) bounded.stop_offset = piece.end;
      piece.result = resolve_along(units, piece.unit, rows, limit, bounded);
      piece.records = piece.result.records;
      // Every row found before the piece's end: the rest of it is only counted.
      const textio::UnitState* const state = units.find(piece.unit);
      if (!piece.result.stopped && !piece.result.file_ended && state->position < piece.end) {
        const std::optional<std::int64_t> rest =
            records_between(list.fd, state->position, piece.end, piece.end == size);
        if (!rest) throw textio::IoError(textio::ErrorNumber::read_error, line_list_unit, path, errno);
        piece.records += *rest;
      }
    } catch (...) {
      piece.failure = std::current_exception();
    }
  };
  {
    std::vector<std::size_t> here{0};
    std::vector<std::jthread> workers;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      try {
        workers.emplace_back(scan_piece, k);
      } catch (const std::system_error&) {
        here.push_back(k);  // no thread to be had: scanned here
      }
    }
    for (const std::size_t k : here) scan_piece(k);
  }

  std::vector<RowOutcome> outcomes(rows.size());
  std::vector<bool> settled(rows.size(), false);
  std::int64_t before = 0;  // records of the pieces before
  for (Piece& piece : pieces) {
    if (before >= limit) break;
    if (piece.failure) {
      try {
        std::rethrow_exception(piece.failure);
      } catch (const textio::IoError& error) {
        // Reported on the list's own unit, whichever unit read it.
        throw textio::IoError(error.number(), line_list_unit, path, error.os_error());
      }
    }
    // The limit falls inside this piece: only its first records count.
    const std::int64_t left = limit - before;
    if (piece.result.records > left) {
      units.return_to(piece.unit, textio::UnitMark{piece.begin});
      piece.result = resolve_along(units, piece.unit, rows, left, one_thread);
    }
    const bool last = before + piece.records >= limit;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (settled[i]) continue;
      RowOutcome& outcome = piece.result.rows[i];
      if (outcome.kind == RowOutcome::Kind::not_found) continue;
      outcomes[i] = std::move(outcome);
      outcomes[i].record += before;
      settled[i] = true;
    }
    if (piece.result.stopped || piece.result.file_ended || last) break;
    before += piece.records;
  }
  return outcomes;
}

}  // namespace

// As a session's search does: a pass over a list whose size or modification
// time changed under it proves nothing (a torn read can cut records where no
// version of the list has them), so the list is read again from the same
// start, up to the passes a search makes; then error 66.
std::vector<RowOutcome> search_table(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                     const textio::ScanOptions& options) {
  const textio::UnitState& list = *units.find(line_list_unit);
  if (!list.regular) return search_table_once(units, rows, options);
  const textio::UnitMark start = units.mark(line_list_unit);
  for (int pass = 1;; ++pass) {
    if (const std::optional<textio::FileStamp> before = textio::settled_file_stamp(list.fd)) {
      std::vector<RowOutcome> outcomes = search_table_once(units, rows, options);
      if (before == textio::file_stamp(list.fd)) return outcomes;
    }
    if (pass == deck::max_passes_per_search) units.fail(textio::ErrorNumber::line_list_changed, line_list_unit);
    units.return_to(line_list_unit, start);
  }
}

}  // namespace ewdeck::tools
