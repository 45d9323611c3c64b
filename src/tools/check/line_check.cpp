#include "tools/check/line_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "deck/line_search.h"
#include "textio/exit_status.h"
#include "textio/record_pass.h"
#include "textio/unchanged_pass.h"
#include "tools/check/duplicate_records.h"
#include "tools/check/named_records.h"
#include "tools/check/order_sample.h"
#include "tools/check/piece_duplicates.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/field_diagnosis.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/listing/listing_writer.h"

namespace ewdeck::tools {

namespace {

// Columns the search reads: a shorter record reads its missing fields as
// blank (zero); a longer one has columns that nothing reads.
constexpr std::size_t full_record = 160;
constexpr std::size_t widest_record = 166;

struct Message {
  std::uint64_t record = 0;
  std::string text;
  // The same as data, apart: sorting and moving messages stays as cheap as
  // it was, and so does the pass compiled beside them.
  std::unique_ptr<NamedRecord> named;
};

// A warning at `record`, as a line and as data.
Message warning(std::string_view path, std::uint64_t record, std::string reason) {
  Message message;
  message.record = record;
  message.text = warning_line(path, record, reason);
  message.named = std::make_unique<NamedRecord>();
  message.named->record = record;
  message.named->reason = std::move(reason);
  return message;
}

// The kinds of record that check names, each limited on its own. The nouns
// are those of the line that counts what was not shown.
enum Kind : std::size_t { unreadable, not_a_number, short_record, long_record, duplicate, kinds };
struct KindNoun {
  std::string_view one;
  std::string_view many;
};
constexpr KindNoun kind_nouns[kinds] = {
    {"unreadable record", "unreadable records"},
    {"record with a NaN WL or CODE", "records with a NaN WL or CODE"},
    {"record shorter than 160 columns", "records shorter than 160 columns"},
    {"record longer than 166 columns", "records longer than 166 columns"},
    {"record with the WL and CODE of an earlier one", "records with the WL and CODE of an earlier one"},
};

// Keeps the first few messages of one kind and counts the rest.
class Messages {
 public:
  void add_counted(std::uint64_t count, std::vector<Message> first) {
    count_ += count;
    for (Message& message : first) {
      if (kept_.size() < shown_per_kind) kept_.push_back(std::move(message));
    }
  }
  std::uint64_t count() const noexcept { return count_; }
  std::uint64_t hidden() const noexcept { return count_ - kept_.size(); }
  std::vector<Message>& kept() noexcept { return kept_; }

 private:
  std::uint64_t count_ = 0;
  std::vector<Message> kept_;
};

}  // namespace

int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out, std::ostream& err,
                    ListingFormat format) {
  return check_line_list(units, file, out, err, static_cast<std::uint64_t>(deck::max_records_per_search), {}, format);
}

namespace {

// What one piece of the list holds that check reports, its records numbered
// from the piece's first: the first few records of each kind with what their
// messages need, every kind's count, and the keys for the duplicate test.
struct Noted {
  std::uint64_t record = 0;
  std::uint64_t length = 0;  // short and long records
  bool WL_is_nan = false;    // NaN records: which field
  std::string chars;         // unreadable records: the record, diagnosed when reported
};
struct PieceFindings {
  PieceFindings(bool table, const textio::PieceRecords& records)
      : duplicates(shown_per_kind, table, records.begin(), records.stop()) {}

  std::uint64_t count[kinds] = {};
  std::vector<Noted> first[kinds];
  std::uint64_t first_stop = 0;
  PieceDuplicates duplicates;

  void note(Kind kind, Noted noted) {
    ++count[kind];
    if (first[kind].size() < shown_per_kind) first[kind].push_back(std::move(noted));
  }
};

class CheckVisitor final : public textio::RecordVisitor {
 public:
  // `state` is the list's unit, read again where the duplicate test needs it.
  // A list not `in_order` by the look of it is read into the table at once.
  CheckVisitor(const textio::UnitState& state, bool in_order) : fd_(state.fd), kept_(state.kept_columns) {
    if (!in_order) std::fill(std::begin(table_), std::end(table_), true);
  }

  // A piece is read as if in wavelength order, and again from its first
  // record into the duplicate table once it turns out not to be (on a pipe,
  // which cannot be read again, into the table at once).
  void visit(std::size_t piece, textio::PieceRecords& records, std::int64_t limit) override {
    read_whole_[piece] = false;
    limit_[piece] = limit;
    bool table = table_[piece] || !records.can_restart();
    for (;;) {
      pieces_[piece] = std::make_unique<PieceFindings>(table, records);
      if (read(*pieces_[piece], records, limit)) break;
      table = table_[piece] = true;
      records.restart();
    }
    read_whole_[piece] = records.end() != textio::PieceRecords::End::cancelled;
  }

  std::vector<std::size_t> pieces_again(std::size_t count) override {
    std::vector<const PieceDuplicates*> read;
    for (std::size_t i = 0; i < count; ++i) {
      read.push_back(read_whole_[i] ? &pieces_[i]->duplicates : nullptr);
      if (!read_whole_[i]) table_[i] = true;  // when it is read again
    }
    std::vector<std::size_t> again = pieces_needing_table(
        read, [this](std::size_t piece, const PieceDuplicates::Outlier& outlier) { return holds(piece, outlier); });
    for (const std::size_t i : again) table_[i] = true;
    return again;
  }

  PieceFindings& piece(std::size_t i) { return *pieces_[i]; }

 private:
  // False when the piece turned out of order for its duplicate test.
  static bool read(PieceFindings& found, textio::PieceRecords& records, std::int64_t limit) {
    RecordKeyReader reading;
    textio::PieceRecords::Record record;
    for (;;) {
      const auto upcoming = static_cast<std::uint32_t>(records.records() + 1);
      if (found.duplicates.marks(upcoming)) found.duplicates.mark(upcoming, records.next_offset());
      if (!records.next(record)) break;
      const auto number = static_cast<std::uint64_t>(records.records());
      const bool searched = records.records() <= limit;
      if (!reading.read_key(record.chars, record.plain)) {
        found.note(unreadable, Noted{number, 0, false, std::string(record.chars)});
        if (searched && found.first_stop == 0) found.first_stop = number;
      } else if (searched) {
        if (std::isnan(reading.WL()) || std::isnan(reading.CODE())) {
          found.note(not_a_number, Noted{number, 0, std::isnan(reading.WL()), {}});
        } else if (!found.duplicates.add(reading.WL(), reading.CODE(), static_cast<std::uint32_t>(number))) {
          return false;
        }
      }
      if (record.length < full_record) {
        found.note(short_record, Noted{number, record.length, false, {}});
      } else if (record.length > widest_record) {
        found.note(long_record, Noted{number, record.length, false, {}});
      }
    }
    found.duplicates.seal();
    return true;
  }

  // Whether the run of `piece` holds a record with the outlier's key: its
  // records that can hold the wavelength read again, with the rules of the
  // first reading, through one reader for every lookup. A read that fails
  // says yes: the piece is then read again whole, where the failure is
  // reported.
  bool holds(std::size_t piece, const PieceDuplicates::Outlier& outlier) {
    const PieceDuplicates& run = pieces_[piece]->duplicates;
    const std::uint32_t WL = DuplicateRecords::key_of(outlier.WL);
    const std::uint32_t CODE = DuplicateRecords::key_of(outlier.CODE);
    const PieceDuplicates::Stretch stretch = run.stretch(WL);
    if (lookups_) {
      lookups_->restart(stretch.offset, stretch.stop);
    } else {
      lookups_ =
          std::make_unique<textio::RecordReader>(fd_, true, stretch.offset, textio::scan_block, stretch.stop, kept_);
    }
    RecordKeyReader reading;
    textio::PieceRecords records(*lookups_, reading.plain_check(), nullptr, piece);
    textio::PieceRecords::Record record;
    for (std::uint32_t number = stretch.record; records.next(record); ++number) {
      if (number > limit_[piece]) break;
      if (!reading.read_key(record.chars, record.plain) || std::isnan(reading.WL()) || std::isnan(reading.CODE())) {
        continue;
      }
      if (DuplicateRecords::key_of(reading.WL()) != WL || DuplicateRecords::key_of(reading.CODE()) != CODE) continue;
      const std::vector<PieceDuplicates::Outlier>& aside = run.outliers();
      if (std::none_of(aside.begin(), aside.end(),
                       [&](const PieceDuplicates::Outlier& other) { return other.record == number; })) {
        return true;
      }
    }
    return records.end() == textio::PieceRecords::End::os_error;
  }

  int fd_;
  std::size_t kept_;
  std::unique_ptr<PieceFindings> pieces_[textio::max_pass_pieces];
  bool table_[textio::max_pass_pieces] = {};       // read into the duplicate table
  bool read_whole_[textio::max_pass_pieces] = {};  // its last visit read it to its end
  std::int64_t limit_[textio::max_pass_pieces] = {};
  std::unique_ptr<textio::RecordReader> lookups_;
};

Message named_message(Kind kind, std::string_view path, std::uint64_t number, const Noted& noted) {
  switch (kind) {
    case unreadable: {
      const FieldDiagnosis diagnosis = *diagnose_line_list_record(noted.chars);
      Message message;
      message.record = number;
      message.text = diagnostic_line(path, number, diagnosis);
      message.named = std::make_unique<NamedRecord>();
      NamedRecord& named = *message.named;
      named.record = number;
      named.error = true;
      named.columns = std::to_string(diagnosis.first_column) + '-' + std::to_string(diagnosis.last_column);
      named.field = line_list_names.at(diagnosis.variable);
      named.chars = diagnosis.text;
      named.reason = diagnosis.reason;
      return message;
    }
    case not_a_number:
      return warning(
          path, number,
          std::string(noted.WL_is_nan ? "WL" : "CODE") + " is NaN: no measured line ever matches this record");
    case short_record:
      return warning(path, number,
                     counted(noted.length, "column", "columns") + ", fewer than 160: the fields from column " +
                         std::to_string(noted.length + 1) + " on read as blank or zero");
    case long_record:
      return warning(path, number,
                     std::to_string(noted.length) + " columns, more than 166: columns 167-" +
                         std::to_string(noted.length) + " are never read");
    default:
      return {};
  }
}

// After the end-of-file mark: the lines no search reads (further marks
// included), to the true end of the file.
std::uint64_t count_lines_after_mark(textio::Units& units) {
  std::uint64_t lines = 0;
  while (units.fetch_record(line_list_unit) || units.find(line_list_unit)->reader->ended_by_mark()) ++lines;
  return lines;
}

// What one pass has to say: nothing is written before the pass is trusted.
struct CheckReport {
  std::string err;  // the diagnostics and the counts of those not shown
  std::string out;  // the summary
  int status = 0;
  textio::UnreadableStop stop;  // the first unreadable record a search reaches
};

CheckReport check_pass(textio::Units& units, const std::string& path, std::uint64_t searched_records,
                       const textio::ScanOptions& options, ListingFormat format) {
  const textio::UnitState& state = *units.find(line_list_unit);
  struct stat info {};
  const bool in_order = !state.regular || !state.seekable || ::fstat(state.fd, &info) != 0 ||
                        info.st_size - state.position < order_sample_bytes ||
                        sampled_in_order(state.fd, state.position, info.st_size, state.kept_columns);
  CheckVisitor visitor(state, in_order);
  const RecordKeyReader layout;
  const textio::PassLimit limit{
      static_cast<std::int64_t>(std::min<std::uint64_t>(searched_records, std::numeric_limits<std::int64_t>::max())),
      false};
  const textio::PassResult pass =
      textio::pass_records(units, line_list_unit, layout.plain_check(), visitor, limit, options);

  // The pieces joined in file order, their record numbers counted on.
  Messages by_kind[kinds];
  std::vector<std::pair<PieceDuplicates*, std::uint32_t>> piece_duplicates;
  CheckReport report;
  std::uint64_t first_stop = 0;  // the first unreadable record a search reaches
  for (const textio::PassPiece& piece : pass.pieces) {
    PieceFindings& found = visitor.piece(piece.piece);
    const auto before = static_cast<std::uint64_t>(piece.before);
    for (std::size_t kind = 0; kind < kinds; ++kind) {
      std::vector<Message> first;
      if (by_kind[kind].kept().size() < shown_per_kind) {
        for (const Noted& noted : found.first[kind]) {
          if (by_kind[kind].kept().size() + first.size() == shown_per_kind) break;
          first.push_back(named_message(static_cast<Kind>(kind), path, before + noted.record, noted));
        }
      }
      by_kind[kind].add_counted(found.count[kind], std::move(first));
    }
    if (first_stop == 0 && found.first_stop != 0) {
      first_stop = before + found.first_stop;
      // A piece's first unreadable record within the search is the first it notes.
      report.stop = std::pair{static_cast<std::int64_t>(first_stop), found.first[unreadable].front().chars};
    }
    piece_duplicates.emplace_back(&found.duplicates, static_cast<std::uint32_t>(before));
  }
  std::vector<Message> once;  // the warnings a list has at most one of: where what a search reads ends
  const auto read = static_cast<std::uint64_t>(pass.records);
  if (read > searched_records) {
    const std::uint64_t first_unsearched = searched_records + 1;
    once.push_back(warning(path, first_unsearched,
                           "a search reads at most " + std::to_string(searched_records) +
                               " records: " + counted(read - first_unsearched + 1, "record", "records") +
                               " from here on are never searched"));
  }
  if (pass.ended_by_mark) {
    const std::uint64_t mark = read + 1;
    const std::uint64_t after = count_lines_after_mark(units);
    once.push_back(warning(path, mark,
                           "an end-of-file mark (0x1A): a search reads no further; " +
                               counted(after, "line follows", "lines follow") + " it"));
  } else if (pass.last_record_unterminated) {
    once.push_back(warning(path, read, "the last record has no line feed"));
  }

  // The duplicate records are known only at the end.
  const DuplicateRecords::Result duplicates = join_piece_duplicates(
      piece_duplicates, shown_per_kind,
      static_cast<unsigned>(std::min<std::size_t>(textio::scan_threads(options), pass.pieces.size())));
  std::vector<Message> first_duplicates;
  for (const DuplicateRecords::Duplicate& duplicate : duplicates.first) {
    first_duplicates.push_back(warning(
        path, duplicate.record,
        "the same WL and CODE as record " + std::to_string(duplicate.by) + ", which a search always returns first"));
  }
  by_kind[duplicate].add_counted(duplicates.count, std::move(first_duplicates));

  // Every kind joins the others in record order; at one record the error
  // comes first, then the warnings in the order of the kinds.
  std::vector<Message> lines;
  std::uint64_t warning_count = once.size();
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    if (kind != unreadable) warning_count += by_kind[kind].count();
    lines.insert(lines.end(), std::make_move_iterator(by_kind[kind].kept().begin()),
                 std::make_move_iterator(by_kind[kind].kept().end()));
  }
  lines.insert(lines.end(), std::make_move_iterator(once.begin()), std::make_move_iterator(once.end()));
  std::stable_sort(lines.begin(), lines.end(), [](const Message& a, const Message& b) { return a.record < b.record; });
  std::ostringstream err;
  std::ostringstream out;
  if (format == ListingFormat::text) {
    for (const Message& line : lines) err << line.text << '\n';
  } else {
    // As data the records named are the rows on standard output, and the rest goes with the diagnostics.
    ListingWriter rows(out, format, named_record_columns);
    for (const Message& line : lines) write_named_record(rows, *line.named);
    rows.finish();
  }
  for (std::size_t kind = 0; kind < kinds; ++kind) {
    if (by_kind[kind].hidden() == 0) continue;
    err << path << ": "
        << counted(by_kind[kind].hidden(), "more " + std::string(kind_nouns[kind].one),
                   "more " + std::string(kind_nouns[kind].many))
        << " not shown\n";
  }

  const std::uint64_t unreadable_count = by_kind[unreadable].count();
  std::ostream& summary = format == ListingFormat::text ? out : err;
  summary << path << ": " << counted(read, "record", "records") << ", " << unreadable_count << " unreadable, "
          << counted(warning_count, "warning", "warnings") << "; ";
  if (first_stop != 0) {
    summary << "a search stops with error 64 at record " << first_stop << '\n';
  } else {
    summary << "no search stops on an unreadable record\n";
  }
  report.err = std::move(err).str();
  report.out = std::move(out).str();
  report.status =
      textio::exit_code(unreadable_count == 0 ? textio::ExitStatus::success : textio::ExitStatus::negative_result);
  return report;
}

}  // namespace

// A list rewritten during the pass is read again, and a search's stop on an
// unreadable record believed only when a second pass stops there too, as a
// search reads it (unchanged_pass.h).
int check_line_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& out, std::ostream& err,
                    std::uint64_t searched_records, const textio::ScanOptions& options, ListingFormat format) {
  const std::string path = open_line_list(units, file);
  const CheckReport report = textio::unchanged_pass(
      units, line_list_unit, deck::max_passes_per_search,
      [&] { return check_pass(units, path, searched_records, options, format); },
      [](const CheckReport& once) { return once.stop; });
  err << report.err;
  out << report.out;
  return report.status;
}

}  // namespace ewdeck::tools
