#include "tools/table/journal_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "textio/exit_status.h"
#include "textio/fixed_text.h"
#include "textio/input_editing.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/shown_text.h"
#include "tools/listing/listing_writer.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

namespace {

using deck::journal_entry_records;

constexpr std::array<std::string_view, journal_entry_records> entry_names = {
    "LINE", "WLOBS", "WLTOL", "EW",     "GFLOG",  "REF",    "XJ",     "E",
    "XJP",  "EP",    "CODE",  "NELION", "GAMMAR", "GAMMAS", "GAMMAW", "ALPHA"};

// The entry's records that make its row: WLOBS, WLTOL, EW and CODE.
constexpr std::array<std::size_t, 4> row_records = {1, 2, 3, 10};
// REF, the one text after the keyword: any four characters, a keyword's too.
constexpr std::size_t ref_record = 5;

consteval std::array<deck::FieldPlace, journal_entry_records> entry_places() {
  std::array<deck::FieldPlace, journal_entry_records> places{};
  for (std::size_t i = 0; i < places.size(); ++i) places[i] = deck::place_of(deck::journal_entry_layout[i], 0);
  return places;
}
constexpr std::array<deck::FieldPlace, journal_entry_records> entry_places_ = entry_places();

enum class Kind { prof, aver, curv, line, other };

// What a record is, by its first four characters as the replay reads them (A4).
Kind kind_of(std::string_view record) {
  textio::FixedText<80> CARD;
  const textio::InTarget target = CARD.span();
  textio::decode_record(record, deck::keyword, std::span<const textio::InTarget>(&target, 1));
  if (CARD.equals("PROF")) return Kind::prof;
  if (CARD.equals("AVER")) return Kind::aver;
  if (CARD.equals("CURV")) return Kind::curv;
  if (CARD.equals("LINE")) return Kind::line;
  return Kind::other;
}

// A record whose keyword is a journal keyword once upper-cased.
bool lower_case_keyword(std::string_view record) {
  std::string upper(record.substr(0, 4));
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper != record.substr(0, 4) && kind_of(upper) != Kind::other;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool same_value(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The journal record by record, as the record layer gives them to the replay
// (a carriage return before a line feed already dropped); the last record can
// be given back to be read again.
class JournalRecords {
 public:
  explicit JournalRecords(textio::Units& units) : units_(units) {}

  std::optional<std::string_view> next() {
    if (held_) {
      held_ = false;
      return last_;
    }
    const std::optional<std::string_view> record = units_.fetch_record(deck::journal_unit);
    if (!record) return std::nullopt;
    ++number_;
    last_.assign(*record);  // a fetched view lasts only until the next fetch
    return last_;
  }
  void give_back() { held_ = true; }
  // The number of the record last read, from 1.
  std::uint64_t number() const { return number_; }

 private:
  textio::Units& units_;
  std::string last_;
  bool held_ = false;
  std::uint64_t number_ = 0;
};

class TableWriter {
 public:
  TableWriter(JournalRecords& records, std::string path, std::ostream& out, std::ostream& err, ListingFormat format)
      : records_(records), path_(std::move(path)), out_(out), err_(err), as_text_(format == ListingFormat::text) {
    if (!as_text_) data_.emplace(out, format, data_columns);
  }

  int write() {
    if (as_text_) write_preamble();
    bool stopped = false;
    while (!stopped) {
      const std::optional<std::string_view> record = records_.next();
      if (!record) break;
      const std::uint64_t at = records_.number();
      switch (const Kind kind = kind_of(*record)) {
        case Kind::prof:
        case Kind::aver:
        case Kind::curv:
          section(kind, at);
          break;
        case Kind::line:
          entry(at);
          break;
        case Kind::other:
          stop(*record, at);
          stopped = true;
          break;
      }
    }
    if (!as_text_) {
      // As data the rows alone go to standard output, the count with the diagnostics.
      data_->finish();
      err_ << path_ << ": " << counts() << '\n';
    } else {
      if (rank_ == 0 && !vtur_said_) say_vtur_unknown();
      out_ << "# model FILE\n";
      out_ << "# " << counts() << '\n';
    }
    return textio::exit_code(failed_ ? textio::ExitStatus::negative_result : textio::ExitStatus::success);
  }

 private:
  // The columns of a row as data: the entry's first record, its section and
  // the record of the section's card (two AVER cards in a row are two
  // sections), and the row's four texts, under the names a table's columns
  // line gives them.
  static constexpr std::array<std::string_view, 7> data_columns{"record", "section", "card", "wl", "tol", "ew", "code"};

  std::string counts() const {
    std::string said = counted(rows_, "line", "lines") + " from " + counted(records_.number(), "record", "records");
    if (left_out_ != 0) said += "; " + counted(left_out_, "line entry", "line entries") + " left out";
    return said;
  }

  void write_preamble() {
    out_ << "# The line journal " << path_ << " as a table of measured lines for ewdeck build.\n"
         << "# A journal holds no star name, VTUR velocities, CURV grid or model file: fill\n"
         << "# them in where marked (without a model line the deck ends with END and STOP).\n"
         << "# star NAME\n";
  }

  // The same words as a comment in the table and as a diagnostic.
  void note(std::uint64_t record, bool error, const std::string& what) {
    if (as_text_) out_ << "# record " << record << ": " << what << '\n';
    err_ << diagnostic(file_line(path_, record), error ? Severity::error : Severity::warning, what) << '\n';
  }

  void say_vtur_unknown() {
    if (!as_text_) return;
    out_ << "# vtur V1 [V2 [V3]]   if the night had a VTUR section (with no lines, the journal does not say)\n";
    vtur_said_ = true;
  }

  void section(Kind kind, std::uint64_t at) {
    constexpr std::string_view names[] = {"PROF", "AVER", "CURV"};
    const int k = kind == Kind::prof ? 2 : kind == Kind::aver ? 3 : 4;  // as the session numbers its sections
    const std::string_view name = names[k - 2];
    if (rank_ == 0 && !vtur_said_) say_vtur_unknown();
    if (k < rank_ || (k == rank_ && kind != Kind::aver)) {
      note(at, false,
           std::string(name) + " after " + std::string(names[rank_ - 2]) +
               ": a second pass through the sections, which a table holds only once (ewdeck build refuses it so)");
    }
    rank_ = k;
    constexpr std::string_view data_names[] = {"prof", "aver", "curv"};
    section_ = data_names[k - 2];
    card_ = at;
    if (!as_text_) return;
    if (kind == Kind::prof) out_ << "prof\n";
    if (kind == Kind::aver) out_ << "aver\n";
    if (kind == Kind::curv) out_ << "curv   # fill in NABLOG MINLOG DABLOG: the journal does not hold the grid\n";
  }

  // The entry starting at record `at`, its "LINE" just read.
  void entry(std::uint64_t at) {
    std::array<std::string, journal_entry_records> texts;
    texts[0] = "LINE";
    std::size_t have = 1;
    bool ended = false;
    while (have < journal_entry_records) {
      const std::optional<std::string_view> record = records_.next();
      if (!record) {
        ended = true;
        break;
      }
      // A session writes no number that starts with a keyword: the entry
      // stopped here and a card or the next entry began.
      if (have != ref_record && kind_of(*record) != Kind::other) {
        records_.give_back();
        break;
      }
      texts[have++] = std::string(*record);
    }
    if (have < journal_entry_records) {
      std::string what = "line entry cut short after " + counted(have, "record", "records") + " of 16";
      if (ended && have == deck::journal_entry_before_search) what += " (a line the search did not find)";
      what += ", left out";
      if (have > 1) {
        what += "; it holds";
        for (std::size_t i = 1; i < std::min<std::size_t>(have, 4); ++i) {
          what += ' ';
          what += entry_names[i];
          what += ' ';
          what += shown_text(trimmed(field_text(texts, i)), false);
        }
      }
      ++left_out_;
      note(at, false, what);
      return;
    }

    deck::RunState s;
    const auto targets = deck::journal_entry_targets(s);
    std::vector<std::size_t> bad;
    for (std::size_t i = 1; i < journal_entry_records; ++i) {
      if (!textio::decode_record(texts[i], deck::journal_entry_layout[i],
                                 std::span<const textio::InTarget>(&targets[i], 1))) {
        bad.push_back(i);
      }
    }
    const auto in_row = [](std::size_t i) { return std::ranges::find(row_records, i) != row_records.end(); };
    if (std::ranges::any_of(bad, in_row)) {
      for (const std::size_t i : bad) {
        if (!in_row(i)) continue;
        note(at + i, true,
             std::string(entry_names[i]) + ' ' + shown_text(field_text(texts, i)) +
                 " is not a number: the line entry of record " + std::to_string(at) + " is left out");
      }
      ++left_out_;
      failed_ = true;
      return;
    }
    for (const std::size_t i : bad) {
      note(at + i, false,
           std::string(entry_names[i]) + ' ' + shown_text(field_text(texts, i)) +
               " is not a number (a replay stops there with error 64); the row stays, as ewdeck build takes the "
               "line's data from the list again");
    }

    const float values[] = {s.WLOBS, s.WLTOL, s.EW, s.CODE};
    std::array<std::string, row_records.size()> row_texts;
    std::string row;
    for (std::size_t n = 0; n < row_records.size(); ++n) {
      const std::size_t i = row_records[n];
      std::string text = row_text(texts, i, values[n], at);
      if (text.empty()) {
        ++left_out_;
        failed_ = true;
        return;
      }
      if (!row.empty()) row += ' ';
      if (text.size() < 10) row.append(10 - text.size(), ' ');
      row += text;
      row_texts[n] = std::move(text);
    }
    ++rows_;
    if (!as_text_) {
      data_->number(at).text(section_);
      if (card_ != 0) {
        data_->number(card_);
      } else {
        data_->none();
      }
      for (const std::string& text : row_texts) data_->number(text);
      data_->end_row();
      return;
    }
    if (rank_ == 0 && !vtur_said_) {
      out_ << "vtur   # fill in V1 [V2 [V3]]: the journal does not hold the velocities\n";
      vtur_said_ = true;
    }
    out_ << row << '\n';
  }

  static std::string_view field_text(const std::array<std::string, journal_entry_records>& texts, std::size_t i) {
    return deck::field_at(texts[i], entry_places_[i]);
  }

  // The field's text when a table reads it as the journal does (a session's
  // own records always are), otherwise the shortest text that does; empty
  // when no text can be found, which is said.
  std::string row_text(const std::array<std::string, journal_entry_records>& texts, std::size_t i, float value,
                       std::uint64_t at) {
    const std::string_view field = trimmed(field_text(texts, i));
    const std::optional<float> as_table = answer_value(field);
    if (as_table && same_value(*as_table, value)) return std::string(field);
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, written.ptr);
    const std::optional<float> again = answer_value(text);
    if (!again || !same_value(*again, value)) {
      note(at + i, true,
           std::string(entry_names[i]) + ' ' + shown_text(field) + " reads as " + text +
               ", which a table cannot hold: the line entry of record " + std::to_string(at) + " is left out");
      return {};
    }
    note(at + i, false,
         std::string(entry_names[i]) + ' ' + shown_text(field) + " reads as " + text + " in a journal (as F" +
             std::to_string(entry_places_[i].width) + '.' + std::to_string(entry_places_[i].digits) +
             "), and is written so");
    return text;
  }

  void stop(std::string_view record, std::uint64_t at) {
    if (rank_ == 0 && !vtur_said_) say_vtur_unknown();
    std::string what = shown_text(record) + " is neither a section card nor a line entry";
    if (lower_case_keyword(record)) what += " (the journal's keywords are upper case)";
    std::uint64_t after = 0;
    while (records_.next()) ++after;
    what += ": a replay stops here, and so does this table";
    if (after != 0) what += " (" + counted(after, "record", "records") + " after it left out)";
    failed_ = true;
    note(at, true, what);
  }

  JournalRecords& records_;
  const std::string path_;
  std::ostream& out_;
  std::ostream& err_;
  const bool as_text_;
  std::optional<ListingWriter> data_;
  std::string_view section_ = "vtur";  // of the rows as data: before any card, the velocities'
  std::uint64_t card_ = 0;             // the record of its card; 0 for the velocities' section
  int rank_ = 0;                       // the last section card: 0 none yet, 2 PROF, 3 AVER, 4 CURV
  bool vtur_said_ = false;
  std::uint64_t rows_ = 0;
  std::uint64_t left_out_ = 0;
  bool failed_ = false;
};

}  // namespace

int print_journal_table(textio::Units& units, std::optional<std::string_view> file, std::ostream& out,
                        std::ostream& err, ListingFormat format) {
  textio::OpenRequest request{};
  request.number = deck::journal_unit;
  request.name = file ? *file : deck::journal_name;
  request.status = textio::FileStatus::old_file;
  request.read_only = true;
  request.must_be_regular = true;
  units.open_unit(request);
  JournalRecords records(units);
  TableWriter writer(records, escaped_text(units.find(deck::journal_unit)->path), out, err, format);
  return writer.write();
}

}  // namespace ewdeck::tools
