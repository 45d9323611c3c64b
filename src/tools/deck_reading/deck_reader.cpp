/*
 * Parses a deck's records in order and checks each against what a session would have written. The
 * dispatch loop looks at a record's first characters and hands it to a method that reads the card
 * with the records belonging to it and moves the shared position past them. Numeric records are
 * checked by decoding them, editing the values again and comparing the two texts. Findings become
 * notes instead of exceptions, so that reading goes on after a damaged record. The END card leaves
 * the loop for good: what follows is STOP, or a model and its trailer.
 */
#include "tools/deck_reading/deck_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "textio/input_editing.h"
#include "textio/output_editing.h"
#include "tools/line_list/field_diagnosis.h"
#include "tools/line_list/shown_text.h"

namespace ewdeck::tools {

namespace {

using textio::FieldList;
using textio::InTarget;
using textio::OutValue;

// Serves both for the cards, padded to this width, and for the model records, whose length must be
// the same.
constexpr std::size_t card_columns = 80;
// How much of a record is kept: the widest a session writes, and enough
// beyond it to show what follows.
constexpr std::size_t kept_columns = 120;
// A session copies at most this many model records.
constexpr std::size_t most_model_records = 500;

// The names in these arrays stand in the order of the targets given to check_fields, which finds a
// name by the index of the value that failed. A field added to a record's layout needs its name at
// the same place.
constexpr std::array<std::string_view, 4> velocity_names = {"NVT", "VTS(1)", "VTS(2)", "VTS(3)"};
constexpr std::array<std::string_view, 3> grid_names = {"NABLOG", "FMINLOG", "DABLOG"};
constexpr std::array<std::string_view, 4> header_names = {"LINE", "EW", "WLOBS", "STAR"};
constexpr std::array<std::string_view, 9> record_a_names = {"WL", "GFLOG", "XJ",    "E",     "XJP",
                                                            "EP", "CODE",  "LABEL", "LABELP"};
constexpr std::array<std::string_view, 15> record_b_names = {"WL",   "NELION", "GAMMAR", "GAMMAS", "GAMMAW",
                                                             "REF",  "NBLO",   "NBUP",   "ISO1",   "X1",
                                                             "ISO2", "X2",     "OTHER1", "OTHER2", "ALPHA"};
// These must follow each other in this order, each a card of its own. The END among them is the
// trailer's, not the one that closes the line blocks.
constexpr std::array<std::string_view, 6> trailer = {
    "MOLECULES ON", "READ MOLECULES", "OPACITY ON HLINES", "BEGIN", "END", "STOP"};

// Both ends are included, so a field's width is last - first + 1.
struct Columns {
  std::size_t first = 0;  // from 1
  std::size_t last = 0;
};

// The columns of the n-th value of a field list, as written.
Columns columns_of(FieldList fields, std::size_t n) {
  // Codes that take no value only move the position. With widths 5, 2 (no value) and 10, n = 1
  // passes the first field, then the gap, and gives columns 8 to 17.
  std::size_t position = 0;
  for (const textio::FieldCode& code : fields) {
    if (!code.consumes_value()) {
      position += code.width;
      continue;
    }
    if (n == 0) return {position + 1, position + code.width};
    --n;
    position += code.width;
  }
  // The list has no n-th value: the one column after its last field.
  return {position + 1, position + 1};
}

// Removes blanks alone; a tab or other character stays and shows up in messages.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The part of the field that the record has: a record of 12 characters gives two for columns 11 to
// 20. The test keeps substr from being called with a start beyond the end, which throws.
std::string field_text(std::string_view record, Columns c) {
  if (c.first > record.size()) return {};
  return std::string(record.substr(c.first - 1, c.last - c.first + 1));
}

std::string card(std::string_view keyword) {
  std::string text(keyword);
  text.resize(card_columns, ' ');
  return text;
}

// Tells whether a record opens something new instead of continuing the current card or block. "END
// " carries its blank, so that a longer word starting with END is not taken for the card; a record
// of just those three characters is compared by itself.
bool starts_with_keyword(std::string_view record) {
  for (const std::string_view keyword : {"VTUR", "PROF", "AVER", "CURV", "LINE", "END ", "STOP"}) {
    if (record.starts_with(keyword)) return true;
  }
  return record == "END" || record.starts_with(card("END"));
}

// Good for one read, which moves the contents out. The position `at_` is an index from 0, while
// notes count records from 1. It keeps references to the two vectors, so they must outlive it; the
// path is copied.
class Reader {
 public:
  // `lengths` has one entry for each record and can exceed the size of its text, since read_deck
  // keeps only the first columns of a long record.
  Reader(const std::vector<std::string>& records, const std::vector<std::uint64_t>& lengths, std::string_view path)
      : records_(records), lengths_(lengths) {
    deck_.path = std::string(path);
    deck_.records = records.size();
  }

  // Each branch either moves `at_` on by at least one record or returns, which is what ends the
  // loop. A method that reads a card must keep to this even when the card is wrong.
  DeckContents read() {
    while (at_ < records_.size()) {
      const std::string_view record = records_[at_];
      if (record.starts_with("LINE")) {
        line_block();
      } else if (record.starts_with("VTUR")) {
        section(DeckSectionKind::vtur, "VTUR");
      } else if (record.starts_with("PROF")) {
        section(DeckSectionKind::prof, "PROF");
      } else if (record.starts_with("AVER")) {
        section(DeckSectionKind::aver, "AVER");
      } else if (record.starts_with("CURV")) {
        section(DeckSectionKind::curv, "CURV");
      } else if (record.starts_with("END")) {
        // Taken as the END card even when it is not written as one, so that
        // one damaged card is one error, not one for every model record.
        check_card("END");
        // The rest of the deck is handled in there, so the error about a missing END below is not
        // reached.
        ending();
        return std::move(deck_);
      } else {
        error(number(), 0, 0,
              shown_text(record.substr(0, 20)) + (record.size() > 20 ? "..." : "") +
                  " is a record of no kind a session writes here (a section card, a line block or END)");
        ++at_;
      }
    }
    // There is no record to point at, so the note names record 1.
    if (records_.empty()) {
      // A session writes nothing to its deck before the first section card.
      error(1, 0, 0, "the deck is empty: a session that has not yet entered a section, or no deck");
    } else {
      error(deck_.records, 0, 0,
            "the deck ends after " + counted(deck_.records, "record", "records") +
                " with no END: a session still writing it, or a deck cut short");
    }
    return std::move(deck_);
  }

 private:
  std::uint64_t number() const { return at_ + 1; }

  void error(std::uint64_t record, std::size_t first, std::size_t last, std::string message) {
    deck_.notes.push_back(DeckNote{record, first, last, Severity::error, std::move(message)});
  }

  // A card a session writes with A: the keyword blank-padded to 80 columns.
  bool check_card(std::string_view keyword) {
    // The record must already start with the keyword, as the callers have tested. A record of 80
    // columns that still differs from the card then has something other than a blank after the
    // keyword, which the search below relies on.
    const std::string_view record = records_[at_];
    if (record == card(keyword) && lengths_[at_] == card_columns) return true;
    // A wrong length is reported alone, without a second note on the characters after the keyword.
    if (lengths_[at_] != card_columns) {
      error(number(), 0, 0,
            "the card " + std::string(keyword) + " has " + counted(lengths_[at_], "column", "columns") +
                "; a session writes 80, the keyword and blanks");
    } else {
      // Offsets count from 0 and columns from 1: an X right after "END " is found at offset 4 and
      // reported as column 5.
      const std::size_t first = record.find_first_not_of(' ', keyword.size());
      error(number(), first + 1, record.find_last_not_of(' ') + 1,
            "the card " + std::string(keyword) + " has " + shown_text(trimmed(record.substr(first))) +
                " after its keyword; a session writes blanks there");
    }
    return false;
  }

  // Decodes the record with `fields`, edits the values again with the same
  // list (the first `values` of them) and holds the two to each other.
  bool check_fields(FieldList fields, std::span<const InTarget> targets, std::span<const std::string_view> names,
                    std::size_t values) {
    // Decoding fills the caller's own variables through `targets`. A record passes when its text
    // is the one its values edit into, so a readable number can still fail: 1.5 in a field edited
    // with three decimals comes back as 1.500.
    const std::string_view record = records_[at_];
    const textio::RecordResult result = textio::decode_record(record, fields, targets);
    if (!result) {
      // The failing field can reach past the end of a short record, so the text shown is cut to
      // what the record has, or is empty if the field starts beyond it.
      const std::size_t last = std::min<std::size_t>(result.last_column(), record.size());
      const std::string_view text = result.first_column >= 1 && result.first_column <= record.size()
                                        ? record.substr(result.first_column - 1, last - result.first_column + 1)
                                        : std::string_view{};
      error(number(), result.first_column, result.last_column(),
            std::string(names[result.variable]) + ' ' + shown_text(text) + ": " +
                reason_words(result.error, result.character));
      // The comparison needs all values, so a record that does not decode gets this one note.
      return false;
    }
    // Only the first `values` targets are edited again; the velocity record holds fewer values
    // than its layout has room for. Character fields pass as views of the caller's arrays, numbers
    // through their pointers.
    std::vector<OutValue> out;
    for (std::size_t i = 0; i < values; ++i) {
      std::visit(
          [&](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, std::span<char>>) {
              out.emplace_back(std::string_view(target.data(), target.size()));
            } else {
              out.emplace_back(*target);
            }
          },
          targets[i]);
    }
    const textio::EditedStatement edited = textio::edit_statement(fields, out);
    const std::string expected = edited.records.empty() ? std::string() : edited.records.front().chars;
    // The length is compared too, as it is the full one even where the text was cut to the kept
    // columns.
    if (record == expected && lengths_[at_] == expected.size()) return true;
    // The first field that differs is reported and the rest are not, as one shifted field can
    // throw off those after it.
    for (std::size_t i = 0; i < values; ++i) {
      const Columns c = columns_of(fields, i);
      if (c.first > record.size()) break;  // the record ends before it: said below
      const std::string have = field_text(record, c);
      const std::string want = field_text(expected, c);
      if (have == want) continue;
      // The same characters at another place in the field, such as "1.5  " for "  1.5", are called
      // shifted; otherwise the two texts are shown as they are.
      error(number(), c.first, c.last,
            std::string(names[i]) + ' ' + shown_text(have) + " is not as a session writes it, " + shown_text(want) +
                (trimmed(have) == trimmed(want) ? ": the field is shifted" : ""));
      return false;
    }
    // No field within the record differed, so the difference is described by the record's length.
    // The full length is used, not the size of the kept text, so that the count of extra
    // characters is right for a very long record.
    if (lengths_[at_] > expected.size()) {
      error(number(), expected.size() + 1, lengths_[at_],
            counted(lengths_[at_] - expected.size(), "character", "characters") + " after the record's last field (" +
                counted(expected.size(), "column", "columns") + ")");
    } else {
      error(number(), 0, 0,
            "the record has " + counted(lengths_[at_], "column", "columns") + "; a session writes " +
                std::to_string(expected.size()));
    }
    return false;
  }

  // The section is recorded even when its card or the record after it is wrong, with `values` left
  // empty in that case. Line blocks that follow can thus still refer to it.
  void section(DeckSectionKind kind, std::string_view keyword) {
    DeckSection section{kind, number(), {}, false};
    const std::string_view record = records_[at_];
    // Only the bare four characters count as a replay's card; anything longer has to be the full
    // padded card.
    if (kind == DeckSectionKind::aver && record == "AVER") {
      section.replayed = true;  // a replay copies the journal's card as its four characters
    } else {
      check_card(keyword);
    }
    // Past the card first, because the methods below read the record at `at_` as the card's data.
    ++at_;
    if (kind == DeckSectionKind::vtur) velocities(section);
    if (kind == DeckSectionKind::curv) grid(section);
    deck_.sections.push_back(std::move(section));
  }

  // Does not move on. If a keyword stands where data should, that record stays in place and the
  // main loop reads it as the card it is. The error points to it, or to the last record when the
  // deck ends.
  bool next_is_record(std::string_view what) {
    if (at_ < records_.size() && !starts_with_keyword(records_[at_])) return true;
    error(at_ < records_.size() ? number() : deck_.records, 0, 0,
          std::string(what) + (at_ < records_.size() ? " is missing" : " is missing: the deck ends here"));
    return false;
  }

  void velocities(DeckSection& section) {
    if (!next_is_record("the VTUR card's velocity record")) return;
    std::int32_t NVT = 0;
    std::array<float, 3> VTS{};
    const std::array<InTarget, 4> targets{&NVT, &VTS[0], &VTS[1], &VTS[2]};
    const std::string_view record = records_[at_];
    // The count first, which says how many velocities the record holds.
    const textio::RecordResult count = textio::decode_record(record.substr(0, 5), textio::field_list<"I5">,
                                                             std::span<const InTarget>(targets.data(), 1));
    // A count that decodes but is out of range is reported here, and the record is not held to the
    // layout, since the number of its fields is not known.
    if (count && (NVT < 0 || NVT > 3)) {
      error(number(), 1, 5, "NVT " + shown_text(record.substr(0, 5)) + ": a session takes 0 to 3 velocities");
    } else {
      // If the count itself does not decode, check_fields meets it again and reports it, so the 3
      // is just a placeholder. Otherwise NVT = 2 gives n = 2 and 1 + 2 = 3 values to compare, the
      // count included.
      const std::size_t n = count ? static_cast<std::size_t>(NVT) : 3;
      if (check_fields(deck::velocity_record, targets, velocity_names, 1 + n)) {
        // Field 0 is the count, so the velocities start at field 1. Their texts are kept as the
        // deck writes them, not the decoded numbers.
        for (std::size_t i = 0; i < n; ++i)
          section.values.push_back(trimmed(field_text(record, columns_of(deck::velocity_record, 1 + i))));
      }
    }
    // Passed even when wrong, so that one bad record is not reported a second time as a record of
    // no kind.
    ++at_;
  }

  void grid(DeckSection& section) {
    if (!next_is_record("the CURV card's grid record")) return;
    std::int32_t NABLOG = 0;
    float FMINLOG = 0;
    float DABLOG = 0;
    const std::array<InTarget, 3> targets{&NABLOG, &FMINLOG, &DABLOG};
    // The texts are taken only if all three fields pass, so `values` holds either three entries or
    // none.
    if (check_fields(deck::grid_record, targets, grid_names, 3)) {
      for (std::size_t i = 0; i < 3; ++i)
        section.values.push_back(trimmed(field_text(records_[at_], columns_of(deck::grid_record, i))));
    }
    ++at_;
  }

  // Reads the header, record A and record B. A wrong field does not stop it: `whole` remembers the
  // failure while the later records are still checked, so that all three can report. The line is
  // kept at the end only if nothing failed.
  void line_block() {
    DeckLine line;
    line.record = number();
    // The last section pushed so far is the one this block belongs to; a block before the first
    // section card gets no_section.
    line.section = deck_.sections.empty() ? no_section : deck_.sections.size() - 1;
    std::array<char, 4> CARD{};
    std::array<char, 56> STAR{};
    const std::array<InTarget, 4> header{std::span<char>(CARD), &line.EW, &line.WLOBS, std::span<char>(STAR)};
    bool whole = check_fields(deck::line_header, header, header_names, 4);
    const std::string_view head = records_[at_];
    // Value 0 of the header is the LINE card itself, so EW is value 1 and WLOBS value 2.
    line.ew_text = trimmed(field_text(head, columns_of(deck::line_header, 1)));
    line.wlobs_text = trimmed(field_text(head, columns_of(deck::line_header, 2)));
    line.star = std::string(STAR.data(), STAR.size());
    // For a field of blanks the search gives npos, and npos + 1 wraps to 0, which erases the whole
    // text as wanted.
    line.star.erase(line.star.find_last_not_of(' ') + 1);
    // The records' texts are joined with a line feed after each, so that two blocks compare equal
    // only if they agree record by record.
    line.records = std::string(head) + '\n';
    ++at_;

    // A true result means the block goes on. Otherwise the line is dropped and `at_` stays on the
    // record that cut it short, which the main loop then reads.
    if (!next_is_cut_short(line, 1)) return;
    std::array<char, 10> LABEL{};
    std::array<char, 10> LABELP{};
    const std::array<InTarget, 9> a{&line.WL,
                                    &line.GFLOG,
                                    &line.XJ,
                                    &line.E,
                                    &line.XJP,
                                    &line.EP,
                                    &line.CODE,
                                    std::span<char>(LABEL),
                                    std::span<char>(LABELP)};
    // The result goes into a variable of its own before it is joined to `whole`; with the call on
    // the right of &&, a bad header would keep record A from being checked.
    const bool a_read = check_fields(deck::line_record_a, a, record_a_names, 9);
    whole = a_read && whole;
    const std::string_view record_a = records_[at_];
    line.wl_text = trimmed(field_text(record_a, columns_of(deck::line_record_a, 0)));
    line.gflog_text = trimmed(field_text(record_a, columns_of(deck::line_record_a, 1)));
    line.code_text = trimmed(field_text(record_a, columns_of(deck::line_record_a, 6)));
    line.records += std::string(record_a) + '\n';
    // Kept as text with its blanks, for the comparison with record B's field.
    const std::string wl_field_a = field_text(record_a, columns_of(deck::line_record_a, 0));
    ++at_;

    if (!next_is_cut_short(line, 2)) return;
    // Apart from NELION, record B's values are decoded just to be checked and are not kept. WL
    // gets a variable of its own here, so that record A's value in `line` is not overwritten.
    float WL = 0, GAMMAR = 0, GAMMAS = 0, GAMMAW = 0, X1 = 0, X2 = 0, ALPHA = 0;
    std::int32_t NBLO = 0, NBUP = 0, ISO1 = 0, ISO2 = 0;
    std::array<char, 4> REF{};
    std::array<char, 10> OTHER1{};
    std::array<char, 10> OTHER2{};
    const std::array<InTarget, 15> b{
        &WL,   &line.NELION, &GAMMAR, &GAMMAS, &GAMMAW, std::span<char>(REF),    &NBLO,
        &NBUP, &ISO1,        &X1,     &ISO2,   &X2,     std::span<char>(OTHER1), std::span<char>(OTHER2),
        &ALPHA};
    const bool b_read = check_fields(deck::line_record_b, b, record_b_names, 15);
    whole = b_read && whole;
    const std::string_view record_b = records_[at_];
    line.records += std::string(record_b) + '\n';
    // The two records are held to each other only if both passed by themselves; a field already
    // reported would otherwise cause a second note.
    if (a_read && b_read) {
      const Columns wl = columns_of(deck::line_record_b, 0);
      // The texts are compared, not the numbers, so a difference in the way the wavelength is
      // written counts as well.
      if (field_text(record_b, wl) != wl_field_a) {
        error(number(), wl.first, wl.last,
              "WL " + shown_text(field_text(record_b, wl)) + " is not record A's " + shown_text(wl_field_a) +
                  ": a session writes one wavelength in both");
        whole = false;
      }
      const std::int32_t index = deck::species_index(line.CODE);
      // `whole` is asked first, so the index is compared only for a block without an earlier
      // error, the wavelength check above included.
      if (whole && line.NELION != index) {
        const Columns c = columns_of(deck::line_record_b, 1);
        error(number(), c.first, c.last,
              "NELION " + std::to_string(line.NELION) + " is not the index of code " + line.code_text + ", " +
                  std::to_string(index) + ", which a session writes");
        whole = false;
      }
    }
    ++at_;
    if (whole) deck_.lines.push_back(std::move(line));
  }

  // Whether the block goes on with its record `n` (1: A, 2: B).
  bool next_is_cut_short(const DeckLine& line, int n) {
    if (at_ < records_.size() && !starts_with_keyword(records_[at_])) return true;
    std::string what = "line block of record " + std::to_string(line.record) + " cut short after its " +
                       (n == 1 ? "header" : "record A");
    // The END card right after a header gets its own explanation. It has to be the exact card;
    // other records that cut a block short get the plain message.
    if (n == 1 && at_ < records_.size() && records_[at_] == card("END")) {
      what +=
          " (a line the session's search did not find: its line data ended there); the analysis program "
          "reads the next record as the line's data";
    } else if (at_ >= records_.size()) {
      what += ": the deck ends here";
    }
    // The note points to the block's header, not to the record that cut it short.
    error(line.record, 0, 0, what);
    return false;
  }

  void ending() {
    // Noted before anything else is read, so it is known even if the deck stops right after.
    deck_.end_record = number();
    ++at_;
    if (at_ >= records_.size()) {
      error(deck_.records, 0, 0,
            "the deck ends after END with neither STOP nor a model: a session still asking for the model, or a "
            "deck cut short");
      return;
    }
    // STOP right after END is a deck without a model. A STOP card with something wrong in it is
    // reported but still counts as the end.
    if (records_[at_].starts_with("STOP")) {
      check_card("STOP");
      ++at_;
      deck_.ended = true;
      after_the_end();
      return;
    }
    // The model's records up to the trailer, which ends the deck.
    const std::size_t model_first = at_;
    // The first place where the whole trailer stands ends the model. Going by all six cards and
    // not by one keyword lets a model record that resembles a single trailer card pass as model
    // data.
    std::size_t end = model_first;
    while (end < records_.size() && !trailer_at(end)) ++end;
    // A trailer with one damaged card is not recognised either and leads here. `ended` and
    // `has_model` stay false, and the model records are not checked one by one.
    if (end >= records_.size()) {
      error(deck_.records, 0, 0,
            "the model from record " + std::to_string(model_first + 1) +
                " is not followed by the trailer (MOLECULES ON ... STOP): a deck cut short");
      return;
    }
    deck_.has_model = true;
    for (std::size_t i = model_first; i < end; ++i) {
      // A wrong length hides the BEGIN test, so each model record gets at most one note.
      if (lengths_[i] != card_columns) {
        error(i + 1, 0, 0, "a model record of " + counted(lengths_[i], "column", "columns") + "; a session copies 80");
      } else if (records_[i].starts_with("BEGIN")) {
        error(i + 1, 1, 5, "a model record that starts with BEGIN, which a session drops");
      }
    }
    // The note points to the first record too many: with a model that starts at index 40, record
    // 41, the 501st model record is 40 + 500 + 1 = 541.
    if (end - model_first > most_model_records) {
      error(model_first + most_model_records + 1, 0, 0,
            "more than " + std::to_string(most_model_records) + " model records: a session copies at most " +
                std::to_string(most_model_records));
    }
    // Past the six trailer cards, so that whatever still follows is counted as coming after the
    // end.
    at_ = end + trailer.size();
    deck_.ended = true;
    after_the_end();
  }

  bool trailer_at(std::size_t i) const {
    // Keeps the comparison inside the deck: with fewer than six records left, a whole trailer
    // cannot follow.
    if (i + trailer.size() > records_.size()) return false;
    for (std::size_t k = 0; k < trailer.size(); ++k) {
      if (records_[i + k] != card(trailer[k]) || lengths_[i + k] != card_columns) return false;
    }
    return true;
  }

  void after_the_end() {
    // One note for everything that follows, placed at the first such record, however many there
    // are.
    if (at_ < records_.size()) {
      error(number(), 0, 0,
            counted(records_.size() - at_, "record", "records") +
                " after the deck's last card, STOP: the analysis program reads no further");
    }
  }

  const std::vector<std::string>& records_;
  const std::vector<std::uint64_t>& lengths_;
  std::size_t at_ = 0;
  DeckContents deck_;
};

}  // namespace

DeckContents read_deck_records(const std::vector<std::string>& records, std::string_view path) {
  // The records come whole here, so each length is just the size of its text.
  std::vector<std::uint64_t> lengths;
  lengths.reserve(records.size());
  for (const std::string& record : records) lengths.push_back(record.size());
  return Reader(records, lengths, path).read();
}

DeckContents read_deck(textio::Units& units, std::optional<std::string_view> file) {
  textio::OpenRequest request{};
  request.number = deck::deck_unit;
  request.name = file;
  request.status = textio::FileStatus::old_file;
  request.read_only = true;
  // Bounds the memory a very long record takes. For a record of 300 columns the text is cut to
  // 120, while the length fetched below still lets the checks report 300.
  request.kept_columns = kept_columns;
  units.open_unit(request);
  std::vector<std::string> records;
  std::vector<std::uint64_t> lengths;
  while (const std::optional<std::string_view> record = units.fetch_record(deck::deck_unit)) {
    // Text and length are stored together for each record fetched, as the reader uses one index
    // for both vectors.
    records.emplace_back(*record);
    lengths.push_back(units.fetched_length(deck::deck_unit));
  }
  // The path comes from the opened unit, not from `file`, which may be absent.
  return Reader(records, lengths, escaped_text(units.find(deck::deck_unit)->path)).read();
}

}  // namespace ewdeck::tools
