#include "tools/find/find_line.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/exit_status.h"
#include "textio/file_stamp.h"
#include "textio/io_error.h"
#include "textio/output_editing.h"
#include "textio/record_pass.h"
#include "textio/unchanged_pass.h"
#include "tools/find/find_listing.h"
#include "tools/find/nearer_window.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/field_diagnosis.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/line_list/shown_text.h"

namespace ewdeck::tools {

namespace {

constexpr auto max_searched = static_cast<std::uint64_t>(deck::max_records_per_search);

std::string deck_record_a(const deck::RunState& s) {
  const textio::OutValue values[] = {s.WL, s.GFLOG, s.XJ, s.E, s.XJP, s.EP, s.CODE, s.LABEL.view(), s.LABELP.view()};
  return textio::edit_statement(deck::line_record_a, values).records.front().chars;
}

// The code equality of the match test itself: with equal wavelengths and no
// tolerance only the codes decide.
bool same_code(float CODE, float CODE1) noexcept { return deck::line_matches(0.0F, 0.0F, 0.0F, CODE, CODE1); }

}  // namespace

namespace {

// One of the nearest records of the code: its number (0 for none), its
// wavelength and its characters, kept in a buffer that keeps its capacity.
struct NearestRecord {
  std::uint64_t number = 0;
  float WL = 0.0F;
  std::string chars;

  void keep(std::uint64_t n, float wl, std::string_view record) {
    number = n;
    WL = wl;
    chars.assign(record);
  }
};

// What one piece of the list holds for find, its records numbered from the
// piece's first.
struct FindPiece {
  std::uint64_t first = 0;  // the first match
  std::uint64_t matches = 0;
  // A later piece's matches kept for the listing; one with more is read again for it.
  std::vector<std::pair<std::uint64_t, deck::RunState>> listed;
  bool listing_cut = false;
  std::uint64_t unreadable = 0;         // unreadable records
  std::uint64_t first_unreadable = 0;   // the first of them
  std::string first_unreadable_record;  // when it comes before the first match
  // Before the first match, the nearest of the code: in a list in wavelength
  // order nearly every record of the code below the line is nearer than the
  // one before it, so only its wavelength and characters are kept, and the
  // one shown is decoded at the end.
  NearestRecord below;
  NearestRecord above;
};

constexpr std::size_t listed_per_piece = 256;

// The first piece's record numbers are the list's: it lists its matches as
// they come, into a buffer written once the pass is trusted, so that a pass
// made again prints nothing twice. A listing longer than a piece keeps goes
// out as it comes instead, as it would cost another read to list it later.
class FirstListing {
 public:
  explicit FirstListing(FindListing& out) : out_(out) {}

  void restart() {
    kept_.clear();
    lines_ = 0;
  }
  void add(std::string_view line) {
    if (printing_) {
      out_.line(line);
      return;
    }
    kept_.append(line);
    kept_.push_back('\n');
    if (++lines_ <= listed_per_piece) return;
    out_.write(kept_);
    kept_.clear();
    printing_ = true;
  }
  // Whether some of the listing was written during the pass.
  bool printing() const noexcept { return printing_; }
  // The rest, once the pass is trusted.
  void write() {
    out_.write(kept_);
    kept_.clear();
  }

 private:
  FindListing& out_;
  std::string kept_;
  std::size_t lines_ = 0;
  bool printing_ = false;
};

class FindVisitor final : public textio::RecordVisitor {
 public:
  FindVisitor(const MeasuredLine& line, FirstListing& listing) : line_(line), listing_(listing) {}

  void visit(std::size_t piece, textio::PieceRecords& records, std::int64_t limit) override {
    FindPiece& found = *(pieces_[piece] = std::make_unique<FindPiece>());
    if (piece == 0) listing_.restart();
    RecordKeyReader reading;
    textio::PieceRecords::Record record;
    // A plain record of another code matters neither as a match nor as one
    // of the nearest: runs of them are passed over on their code's digit
    // sums, and with them those of the code that can be neither a match nor
    // nearer than the nearest kept (on their wavelength's first characters).
    textio::PlainRecordCheck::PrefixWindow useful = tools::nearer_window(match_window_, std::nullopt, std::nullopt);
    // In a list in wavelength order each record of the code below the line
    // is nearer than the one before: while they keep coming so, the window
    // would turn none away and is left open.
    int nearer_in_a_row = 0;
    constexpr int open_after = 8;
    // The code texts read so far: a record of another code's text is passed
    // over in the run; of those of the line's own text below the line, only
    // the greatest of a run comes out before the first match.
    textio::PlainRecordCheck::CodeTexts codes = learned_;
    while (records.records() < limit && records.next(record, code_sums_, useful, codes, limit - records.records())) {
      const auto number = static_cast<std::uint64_t>(record.number);
      // Every record must be readable, as the session reads it, and before the
      // first match the nearest ones of the code are wanted; after it only
      // matches are.
      const bool before_first = found.first == 0 && found.unreadable == 0;
      // Before it the bound would test the code alone, which the key's read
      // below does for less; after it the bound passes over the records of
      // the code too far from the line without reading them.
      if (!before_first && RecordKeyReader::cannot_match(record.chars, record.plain, sieve_)) continue;
      if (!reading.read_key(record.chars, record.plain)) {
        if (found.unreadable++ == 0) {
          found.first_unreadable = number;
          useful = match_window_;  // the nearest no longer matter
          codes.sets_aside = false;
          if (found.first == 0) {
            found.first_unreadable_record.assign(record.chars);
            // Nothing earlier can match: a session stops here.
            if (piece == 0) {
              records.end_pass();
              return;
            }
          }
        }
        continue;
      }
      const float WL = reading.WL();
      if (record.plain) learn(codes, record.chars, same_code(reading.CODE(), line_.CODE1), found);
      if (deck::line_matches(WL, line_.WLOBS, line_.WLTOL, reading.CODE(), line_.CODE1)) {
        const deck::RunState& s = reading.read_all(record.chars);
        if (found.first == 0) {
          found.first = number;
          if (piece == 0) listing_.add(listing_header());
          useful = match_window_;  // from now on only matches matter
          codes.sets_aside = false;
        }
        ++found.matches;
        if (piece == 0) {
          listing_.add(listing_line(number == found.first ? "*" : " ", number, s));
        } else if (found.listed.size() < listed_per_piece) {
          found.listed.emplace_back(number, s);
        } else {
          found.listing_cut = true;
        }
        if (found.first == number) first_taken_[piece] = s;
      } else if (before_first && !std::isnan(WL) && same_code(reading.CODE(), line_.CODE1)) {
        bool nearer = true;
        if (WL <= line_.WLOBS && (found.below.number == 0 || WL > found.below.WL)) {
          found.below.keep(number, WL, record.chars);
        } else if (WL > line_.WLOBS && (found.above.number == 0 || WL < found.above.WL)) {
          found.above.keep(number, WL, record.chars);
        } else {
          nearer = false;
        }
        if (nearer && ++nearer_in_a_row >= open_after) {
          useful = {};
        } else if (nearer || std::exchange(nearer_in_a_row, 0) >= open_after) {
          useful = nearer_window(found);
        }
      }
    }
  }

  const FindPiece& piece(std::size_t i) const { return *pieces_[i]; }
  const deck::RunState& first_taken(std::size_t i) const { return first_taken_[i]; }

 private:
  // What a plain record read tells of its code's text: one of another code
  // is of no use wherever it stands; the line's own is set aside below the
  // line while the nearest below is wanted.
  void learn(textio::PlainRecordCheck::CodeTexts& codes, std::string_view chars, bool own,
             const FindPiece& found) const {
    if (codes.width == 0 || chars.size() < std::size_t{codes.first} + codes.width) return;
    const std::uint64_t text = textio::PlainRecordCheck::CodeTexts::text(chars.substr(codes.first, codes.width));
    if (own) {
      if (codes.sets_aside || found.first != 0 || found.unreadable != 0 || below_high_ < 0) return;
      codes.own = text;
      codes.sets_aside = true;
    } else if (codes.passed_count < codes.passed.size()) {
      codes.passed[codes.passed_count++] = text;
    }
  }

  textio::PlainRecordCheck::CodeTexts learned_start() const {
    textio::PlainRecordCheck::CodeTexts codes;
    codes.first = code_sums_.first;
    codes.width = code_sums_.width;
    codes.wavelength_first = match_window_.first;
    codes.wavelength_width = match_window_.width;
    codes.below_high = below_high_;
    return codes;
  }

  textio::PlainRecordCheck::PrefixWindow nearer_window(const FindPiece& found) const {
    return tools::nearer_window(match_window_,
                                found.below.number != 0 ? std::optional<float>(found.below.WL) : std::nullopt,
                                found.above.number != 0 ? std::optional<float>(found.above.WL) : std::nullopt);
  }

  const MeasuredLine& line_;
  FirstListing& listing_;
  const deck::MatchSieve sieve_{line_.WLOBS, line_.WLTOL, line_.CODE1};
  // Before the first match the nearest records of the code are wanted too:
  // only the code bounds which records may matter, by its digit sums.
  const deck::MatchSieve code_sieve_{line_.WLOBS, std::numeric_limits<float>::infinity(), line_.CODE1};
  const textio::PlainRecordCheck::DigitSums code_sums_ = code_sieve_.digit_sums();
  const textio::PlainRecordCheck::PrefixWindow match_window_ = sieve_.prefix_window();
  const std::int64_t below_high_ = tools::below_line_units(match_window_, line_.WLOBS);
  const textio::PlainRecordCheck::CodeTexts learned_ = learned_start();
  std::unique_ptr<FindPiece> pieces_[textio::max_pass_pieces];
  deck::RunState first_taken_[textio::max_pass_pieces];
};

// One pass, its pieces joined in file order with their record numbers
// counted on; the listing of each piece stays with the visitor.
struct FoundLine {
  textio::PassResult pass;
  std::uint64_t stop = 0;  // the unreadable record a session stops at, before any match
  std::string stop_record;
  std::uint64_t first = 0;
  std::uint64_t matches = 0;
  std::uint64_t skipped = 0;  // unreadable records after the first match
  std::uint64_t first_skipped = 0;
  deck::RunState taken;
  std::uint64_t below = 0;
  std::uint64_t above = 0;
  deck::RunState nearest_below;
  deck::RunState nearest_above;
  std::optional<textio::FileStamp> stamp;  // the list's, at the end of the pass
};

FoundLine find_once(textio::Units& units, FindVisitor& visitor, const FirstListing& listing,
                    const textio::ScanOptions& options) {
  // A pass made again after some of its listing went out would print it
  // twice, and what is printed cannot be taken back: a list that changed
  // during such a pass is error 66 instead. (No such pass stops on an
  // unreadable record: a match came first.)
  if (listing.printing()) units.fail(textio::ErrorNumber::line_list_changed, line_list_unit);
  const RecordKeyReader layout;
  FoundLine line;
  line.pass = textio::pass_records(units, line_list_unit, layout.plain_check(), visitor,
                                   textio::PassLimit{static_cast<std::int64_t>(max_searched), true}, options);
  line.stamp = textio::file_stamp(units.find(line_list_unit)->fd);
  const NearestRecord* below = nullptr;
  const NearestRecord* above = nullptr;
  for (const textio::PassPiece& piece : line.pass.pieces) {
    const FindPiece& found = visitor.piece(piece.piece);
    const auto before = static_cast<std::uint64_t>(piece.before);
    if (line.first == 0) {
      if (found.unreadable != 0 && (found.first == 0 || found.first_unreadable < found.first)) {
        line.stop = before + found.first_unreadable;
        line.stop_record = found.first_unreadable_record;
        return line;
      }
      if (found.below.number != 0 && (below == nullptr || found.below.WL > below->WL)) {
        line.below = before + found.below.number;
        below = &found.below;
      }
      if (found.above.number != 0 && (above == nullptr || found.above.WL < above->WL)) {
        line.above = before + found.above.number;
        above = &found.above;
      }
      if (found.first != 0) {
        line.first = before + found.first;
        line.taken = visitor.first_taken(piece.piece);
      }
    }
    line.matches += found.matches;
    if (found.unreadable != 0) {
      if (line.first_skipped == 0) line.first_skipped = before + found.first_unreadable;
      line.skipped += found.unreadable;
    }
  }
  // Only a pass without a match shows them.
  if (line.first == 0) {
    RecordKeyReader reading;
    if (below != nullptr) line.nearest_below = reading.read_all(below->chars);
    if (above != nullptr) line.nearest_above = reading.read_all(above->chars);
  }
  return line;
}

// How a pass that found no match ended, as find reports it: the unreadable
// record a session stops at, or the records read and the nearest of the
// code. A tear can make either up, so a second pass must give the same
// (unchanged_pass.h); a match is taken at once, as a session takes it.
struct NoMatch {
  std::uint64_t stop;
  std::string stop_record;
  std::int64_t records;
  std::uint64_t below;
  std::uint64_t above;
  friend bool operator==(const NoMatch&, const NoMatch&) = default;
};

// The listing of a piece that had more matches than it kept: read again, in order.
void list_again(textio::Units& units, const MeasuredLine& line, const textio::PassPiece& piece, std::uint64_t first,
                FindListing& out) {
  units.return_to(line_list_unit, textio::UnitMark{piece.begin});
  const deck::MatchSieve sieve(line.WLOBS, line.WLTOL, line.CODE1);
  RecordKeyReader reading;
  for (std::int64_t i = 1; i <= piece.records; ++i) {
    const std::optional<std::string_view> record = units.fetch_record(line_list_unit);
    if (!record) break;
    if (reading.cannot_match(*record, sieve) || !reading.read_key(*record)) continue;
    if (deck::line_matches(reading.WL(), line.WLOBS, line.WLTOL, reading.CODE(), line.CODE1)) {
      const auto number = static_cast<std::uint64_t>(piece.before + i);
      out.line(listing_line(number == first ? "*" : " ", number, reading.read_all(*record)));
    }
  }
}

}  // namespace

int find_line(textio::Units& units, const MeasuredLine& line, std::optional<std::string_view> file, std::ostream& out,
              std::ostream& err, const textio::ScanOptions& options, ListingFormat format) {
  const std::string path = open_line_list(units, file);

  FindListing rows(out, err, format);
  std::ostream& said = rows.said();
  FirstListing listing(rows);
  FindVisitor visitor(line, listing);
  const FoundLine found = textio::unchanged_pass(
      units, line_list_unit, deck::max_passes_per_search, [&] { return find_once(units, visitor, listing, options); },
      [](const FoundLine& once) -> std::optional<NoMatch> {
        if (once.first != 0) return std::nullopt;
        return NoMatch{once.stop, once.stop_record, once.pass.records, once.below, once.above};
      });
  if (found.stop != 0) {
    err << diagnostic_line(path, found.stop, *diagnose_line_list_record(found.stop_record)) << '\n';
    rows.finish();
    said << path << ": a session stops at record " << found.stop << " with error 64, before any record matches\n";
    return textio::exit_code(textio::ErrorNumber::input_conversion);
  }

  listing.write();
  bool headed = false;  // by the first piece's listing, or here
  bool listed_again = false;
  for (const textio::PassPiece& piece : found.pass.pieces) {
    const FindPiece& listed = visitor.piece(piece.piece);
    if (listed.matches == 0) continue;
    if (!headed && piece.piece != 0) rows.line(listing_header());
    headed = true;
    if (piece.piece == 0) continue;
    if (listed.listing_cut) {
      list_again(units, line, piece, found.first, rows);
      listed_again = true;
    } else {
      const auto before = static_cast<std::uint64_t>(piece.before);
      for (const auto& [number, s] : listed.listed) {
        rows.line(listing_line(before + number == found.first ? "*" : " ", before + number, s));
      }
    }
  }
  // A listing read again after the pass is printed as it is read, and what
  // is printed cannot be taken back: a list changed since the pass is error
  // 66 here, not read once more.
  if (listed_again && units.find(line_list_unit)->regular &&
      (!found.stamp || found.stamp != textio::file_stamp(units.find(line_list_unit)->fd))) {
    units.fail(textio::ErrorNumber::line_list_changed, line_list_unit);
  }

  if (found.first != 0) {
    rows.finish();
    said << path << ": " << counted(found.matches, "record matches", "records match") << "; a session takes record "
         << found.first << ", marked *, and writes it to the deck as\n"
         << deck_record_a(found.taken) << '\n';
    if (found.skipped != 0) {
      err << warning_line(path, found.first_skipped,
                          counted(found.skipped, "unreadable record", "unreadable records") +
                              " from here on not listed: a session takes record " + std::to_string(found.first) +
                              " and reads no further (ewdeck check names " + (found.skipped == 1 ? "it" : "them") + ')')
          << '\n';
    }
    return textio::exit_code(textio::ExitStatus::success);
  }

  said << path << ": no record of code " << shown_text(line.columns[3], false) << " within "
       << shown_text(line.columns[1], false) << " of " << shown_text(line.columns[0], false) << " ("
       << counted(static_cast<std::uint64_t>(found.pass.records), "record", "records") << " read)";
  if (found.below == 0 && found.above == 0) {
    said << "; no record has that code\n";
    rows.finish();
    return textio::exit_code(textio::ExitStatus::negative_result);
  }
  said << "; nearest of that code:";
  if (found.below != 0) said << " below, record " << found.below << (found.above != 0 ? ";" : "");
  if (found.above != 0) said << " above, record " << found.above;
  said << '\n';
  rows.line(listing_header());
  if (found.below != 0) rows.line(listing_line(" ", found.below, found.nearest_below));
  if (found.above != 0) rows.line(listing_line(" ", found.above, found.nearest_above));
  rows.finish();
  return textio::exit_code(textio::ExitStatus::negative_result);
}

}  // namespace ewdeck::tools
