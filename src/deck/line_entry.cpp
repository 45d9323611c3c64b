#include "deck/line_entry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "deck/deck_records.h"
#include "deck/journal_backup.h"
#include "textio/console_answers.h"
#include "textio/output_editing.h"

namespace ewdeck::deck {

namespace {

inline constexpr auto wavelength_prompt = field_list<"3X,'wavelength (in Nm: es. 4000A=400.0 Nm):  ',$">;
inline constexpr auto tolerance_prompt = field_list<"3X,'matching tolerance (in Nm):  ',$">;
inline constexpr auto width_prompt = field_list<"3X,'equivalent width (in Pm: es. 200 mA=20.0 Pm):  ',$">;
inline constexpr auto code_prompt = field_list<"3X,'code   ',$">;

// A found line, confirmed at a terminal in fixed columns, so that the
// confirmations of a session stand under one another: the record number (as
// wide as the search's cap), the wavelength as the deck's line block edits it,
// the code and log gf as the line list's fields hold them, and the distance
// the tolerance was judged on, from the measured wavelength.
inline constexpr auto found_notice =
    field_list<"3X,'found record ',I8,':',F10.4,' nm, code ',F6.2,', log gf ',F7.3,',',F10.4,' from ',F10.4">;
static_assert(max_records_per_search <= 99'999'999, "the record number's field holds eight digits");
static_assert(found_notice[4] == line_record_a[0] && found_notice[10] == found_notice[4] &&
              found_notice[12] == found_notice[4]);
static_assert(found_notice[6] == line_list_record[2] && found_notice[8] == line_list_record[1]);

// A code in a sentence: the two decimals of its field, and columns enough for
// any float, so that no typed code turns into asterisks; the blanks before it
// are dropped.
inline constexpr auto code_in_a_sentence = field_list<"F43.2">;
static_assert(code_in_a_sentence[0].digits == code_place.digits);

// The shortest text that reads back as the same float: what the user typed, as far as a float can hold it.
std::string shortest(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : std::string("?");
}

// A code as its field shows it (26.00, 26.01); a code that has more decimals
// than those two (26.001) as typed, so that the notice never shows another
// code than the one looked for.
std::string code_text(float code) {
  const std::array<textio::OutValue, 1> value{code};
  const textio::EditedStatement edited = textio::edit_statement(code_in_a_sentence, value);
  const std::string& field = edited.records.front().chars;
  const std::string text = field.substr(std::min(field.find_first_not_of(' '), field.size()));
  float back = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
  return error == std::errc{} && end == text.data() + text.size() && back == code ? text : shortest(code);
}

void ask_real(textio::Units& units, FieldList prompt, float& answer) {
  write_prompt(units, prompt);
  textio::read_free_form(units, {&answer});
}

// The values of the deck's records A and B, for their writes and for the
// records edited beforehand alike.
std::array<textio::OutValue, 9> line_record_a_values(const RunState& s) {
  return {s.WL, s.GFLOG, s.XJ, s.E, s.XJP, s.EP, s.CODE, s.LABEL.view(), s.LABELP.view()};
}

std::array<textio::OutValue, 15> line_record_b_values(const RunState& s) {
  return {s.WL,   s.NELION, s.GAMMAR, s.GAMMAS, s.GAMMAW,        s.REF.view(),    s.NBLO, s.NBUP,
          s.ISO1, s.X1,     s.ISO2,   s.X2,     s.OTHER1.view(), s.OTHER2.view(), s.ALPHA};
}

// The records of a write statement, each with its line feed; false when a
// value does not suit its field or a record is not one whole line.
bool edit_whole_lines(FieldList fields, std::span<const textio::OutValue> values, std::string& records) {
  const textio::EditedStatement statement = textio::edit_statement(fields, values);
  if (statement.status == textio::WriteStatus::type_mismatch) return false;
  for (const textio::EditedRecord& record : statement.records) {
    if (!record.line_end || record.chars.find('\n') != std::string::npos) return false;
    records += record.chars;
    records += '\n';
  }
  return true;
}

bool same_bits(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Record `index` of the entry before the search: the one edited beforehand
// when there is one for this value, else edited here.
void write_entry_start(textio::Units& units, const RunState& s, std::size_t index, const std::string* edited) {
  if (edited == nullptr) {
    write_journal_entry_record(units, s, index);
    return;
  }
  keep_journal_before_write(units);
  units.put_records(journal_unit, *edited);
}

}  // namespace

std::optional<EditedLineStart> edit_line_start(float WLOBS, float WLTOL) {
  RunState s;
  s.CARD.assign("LINE");
  s.WLOBS = WLOBS;
  s.WLTOL = WLTOL;
  EditedLineStart edited;
  edited.WLOBS = WLOBS;
  edited.WLTOL = WLTOL;
  std::string* const records[] = {&edited.keyword, &edited.wavelength, &edited.tolerance};
  for (std::size_t i = 0; i < 3; ++i) {
    const textio::OutValue value = journal_entry_value(s, i);
    if (!edit_whole_lines(journal_entry_layout.at(i), std::span<const textio::OutValue>(&value, 1), *records[i])) {
      return std::nullopt;
    }
  }
  return edited;
}

std::optional<EditedLineRecords> edit_found_line(const RunState& s) {
  RunState after = s;
  after.NELION = species_index(after.CODE);
  EditedLineRecords edited;
  const auto edit = edit_whole_lines;
  const auto a = line_record_a_values(after);
  const auto b = line_record_b_values(after);
  if (!edit(line_record_a, a, edited.record_a) || !edit(line_record_b, b, edited.record_b)) return std::nullopt;
  const auto values = journal_entry_values(after);
  for (std::size_t i = journal_entry_before_search; i < journal_entry_records; ++i) {
    if (!edit(journal_entry_layout.at(i), std::span<const textio::OutValue>(&values.at(i), 1), edited.journal)) {
      return std::nullopt;
    }
  }
  return edited;
}

void write_line_header(textio::Units& units, const RunState& s) {
  textio::write_record(units, deck_unit, line_header, {std::string_view{"LINE"}, s.EW, s.WLOBS, s.STAR.view()});
}

void write_line_record_a(textio::Units& units, const RunState& s) {
  textio::write_record(units, deck_unit, line_record_a, line_record_a_values(s));
}

void write_line_record_b(textio::Units& units, const RunState& s) {
  textio::write_record(units, deck_unit, line_record_b, line_record_b_values(s));
}

void write_journal_entry_record(textio::Units& units, const RunState& s, std::size_t index) {
  const textio::OutValue value = journal_entry_value(s, index);
  keep_journal_before_write(units);
  textio::write_record(units, journal_unit, journal_entry_layout.at(index),
                       std::span<const textio::OutValue>(&value, 1));
}

SearchOutcome enter_line(textio::Units& units, RunState& s, const RecordTargets& line_list, LineLookup& lookup) {
  const EditedLineStart* const start = lookup.edited_before_search();
  s.CARD.assign("LINE");
  write_entry_start(units, s, 0, start != nullptr ? &start->keyword : nullptr);
  ask_real(units, wavelength_prompt, s.WLOBS);
  write_entry_start(units, s, 1, start != nullptr && same_bits(s.WLOBS, start->WLOBS) ? &start->wavelength : nullptr);
  ask_real(units, tolerance_prompt, s.WLTOL);
  write_entry_start(units, s, 2, start != nullptr && same_bits(s.WLTOL, start->WLTOL) ? &start->tolerance : nullptr);
  ask_real(units, width_prompt, s.EW);
  write_journal_entry_record(units, s, 3);
  write_line_header(units, s);
  ask_real(units, code_prompt, s.CODE1);

  // A failed search leaves the header in the deck and the four records above
  // as the journal's last, incomplete entry.
  if (lookup.search(units, s, line_list) == SearchOutcome::exhausted) return SearchOutcome::exhausted;

  if (const EditedLineRecords* edited = lookup.edited_after_search()) {
    units.put_records(deck_unit, edited->record_a);
    s.NELION = species_index(s.CODE);
    units.put_records(deck_unit, edited->record_b);
    // The journal is kept, if at all, before the first of these records
    // cuts it; after that first write there is nothing left to keep.
    keep_journal_before_write(units);
    units.put_records(journal_unit, edited->journal);
  } else {
    write_line_record_a(units, s);
    s.NELION = species_index(s.CODE);
    write_line_record_b(units, s);
    for (std::size_t i = journal_entry_before_search; i < journal_entry_records; ++i) {
      write_journal_entry_record(units, s, i);
    }
  }
  units.rewind_unit(line_list_unit);
  return SearchOutcome::found;
}

void say_line_found(textio::Units& units, const RunState& s) {
  // Answers from a file or a pipe see the console exactly as ever.
  if (!units.console_is_terminal()) return;
  // The difference the match test judged: exact, as the two lie within a
  // factor two of each other (unless the tolerance was vast).
  const float distance = std::fabs(s.WL - s.WLOBS);
  textio::write_record(units, textio::console_output_unit, found_notice,
                       {s.ILINE, s.WL, s.CODE, s.GFLOG, distance, s.WLOBS});
}

void say_line_not_found(textio::Units& units, const RunState& s) {
  if (!units.console_is_terminal()) return;
  // The search leaves ILINE one past the records it read; past the cap it gave up, the list may hold more.
  const std::string where =
      s.ILINE > max_records_per_search ? " in the first " + std::to_string(max_records_per_search) + " records" : "";
  const std::string notice = "   no record of code " + code_text(s.CODE1) + " within " + shortest(s.WLTOL) + " of " +
                             shortest(s.WLOBS) + where + ": line data ends here";
  units.put_record(textio::console_output_unit, notice, true);
}

}  // namespace ewdeck::deck
