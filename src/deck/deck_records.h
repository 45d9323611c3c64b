// The record layouts the deck builder writes and reads back: the deck's cards
// and line block, and the line journal. Line entry writes a journal entry and
// the replay reads it with the same table, so the two cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "deck/run_state.h"
#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "textio/output_editing.h"
#include "textio/units.h"

namespace ewdeck::deck {

using textio::field_list;
using textio::FieldList;

inline constexpr int deck_unit = 1;
inline constexpr int journal_unit = 2;
// The journal's name in the working directory, where every run finds it: the
// session that writes it, the build that replaces it, the table that reads it.
inline constexpr std::string_view journal_name = "inplines.dat";
inline constexpr int model_unit = 3;
inline constexpr int line_list_unit = 10;

// What the readers of each file take of a record: the line list's 166-column
// record, an 80-column model card, the journal's widest record (a section card).
inline constexpr std::size_t line_list_columns = 166;
inline constexpr std::size_t model_card_columns = 80;
inline constexpr std::size_t journal_record_columns = 80;

// How everything that reads the line list opens it, the session and the
// line-list tools alike: read only, under the shared lock, with its record
// length; without a name, under the unit's default name.
inline textio::OpenRequest line_list_request(std::optional<std::string_view> name = std::nullopt) {
  textio::OpenRequest request{};
  request.number = line_list_unit;
  request.name = name;
  request.status = textio::FileStatus::old_file;
  request.read_only = true;
  request.shared = true;
  request.record_length = 160;
  request.kept_columns = line_list_columns;
  return request;
}

// The line list's record.
inline constexpr auto line_list_record = field_list<
    "F11.4,F7.3,F6.2,F12.3,F5.1,1X,A10,F12.3,F5.1,1X,A10,F6.2,F6.2,F6.2,A4,I2,I2,I3,F6.3,I3,F6.3,A10,A10,2I5,I6,F6.3">;
inline constexpr FieldList line_list_layout = line_list_record;

// Where the n-th data code of a field list stands when no comma has moved it
// (as in every record the layout check proves plain).
struct FieldPlace {
  std::size_t first = 0;
  std::size_t width = 0;
  unsigned digits = 0;
};
consteval FieldPlace place_of(FieldList fields, std::size_t n) {
  std::size_t position = 0;
  for (const textio::FieldCode& code : fields) {
    if (code.kind == textio::FieldKind::skip) position += code.width;
    if (!code.consumes_value()) continue;
    if (n == 0) return {position, code.width, code.digits};
    --n;
    position += code.width;
  }
  throw "no such field";
}
inline constexpr FieldPlace wl_place = place_of(line_list_record, 0);
inline constexpr FieldPlace code_place = place_of(line_list_record, 2);
static_assert(place_of(line_list_record, 24).first + place_of(line_list_record, 24).width == line_list_columns);

// The characters of the field at `place`, as far as the record holds them.
constexpr std::string_view field_at(std::string_view record, const FieldPlace& place) {
  return place.first < record.size() ? record.substr(place.first, place.width) : std::string_view{};
}

// A whole 80-character card; a 4-character keyword or journal text.
inline constexpr auto whole_card = field_list<"A">;
inline constexpr auto keyword = field_list<"A4">;

// The VTUR section's count and velocities; the CURV section's grid.
inline constexpr auto velocity_record = field_list<"I5,3F5.2">;
inline constexpr auto grid_record = field_list<"I5,2F8.2">;

// The deck's line block: header, record A, record B.
inline constexpr auto line_header = field_list<"A4,F10.2,F10.4,1X,A56">;
inline constexpr auto line_record_a = field_list<"F10.4,F7.3,F5.1,F12.3,F5.1,F12.3,F9.2,A10,A10">;
inline constexpr auto line_record_b = field_list<"F10.4,I4,F6.2,F6.2,F6.2,A4,I2,I2,I3,F7.3,I3,F7.3,A10,A10,F6.3">;

// Journal fields.
inline constexpr auto journal_real = field_list<"1X,F10.4">;
inline constexpr auto journal_energy = field_list<"1X,F12.3">;
inline constexpr auto journal_index = field_list<"1X,I5">;
inline constexpr auto journal_alpha = field_list<"F6.3">;

// A journal line entry, one value per record: "LINE", WLOBS, WLTOL, EW (written
// before the search), then GFLOG, REF, XJ, E, XJP, EP, CODE, NELION, GAMMAR,
// GAMMAS, GAMMAW, ALPHA (written after a match).
inline constexpr std::size_t journal_entry_records = 16;
inline constexpr std::size_t journal_entry_before_search = 4;
inline constexpr std::array<FieldList, journal_entry_records> journal_entry_layout = {
    keyword,      journal_real,   journal_real, journal_real,  journal_real, keyword,      journal_real, journal_energy,
    journal_real, journal_energy, journal_real, journal_index, journal_real, journal_real, journal_real, journal_alpha,
};

// Value `index` of the entry alone: a line's entry writes its records one at a time.
inline textio::OutValue journal_entry_value(const RunState& s, std::size_t index) {
  switch (index) {
    case 0:
      return s.CARD.view();
    case 1:
      return s.WLOBS;
    case 2:
      return s.WLTOL;
    case 3:
      return s.EW;
    case 4:
      return s.GFLOG;
    case 5:
      return s.REF.view();
    case 6:
      return s.XJ;
    case 7:
      return s.E;
    case 8:
      return s.XJP;
    case 9:
      return s.EP;
    case 10:
      return s.CODE;
    case 11:
      return s.NELION;
    case 12:
      return s.GAMMAR;
    case 13:
      return s.GAMMAS;
    case 14:
      return s.GAMMAW;
    case 15:
      return s.ALPHA;
    default:
      throw std::out_of_range("a journal entry has 16 records");
  }
}

inline std::array<textio::OutValue, journal_entry_records> journal_entry_values(const RunState& s) {
  std::array<textio::OutValue, journal_entry_records> values;
  for (std::size_t i = 0; i < journal_entry_records; ++i) values[i] = journal_entry_value(s, i);
  return values;
}

inline std::array<textio::InTarget, journal_entry_records> journal_entry_targets(RunState& s) {
  return {s.CARD.span(), &s.WLOBS, &s.WLTOL, &s.EW,     &s.GFLOG,  s.REF.span(), &s.XJ,     &s.E,
          &s.XJP,        &s.EP,    &s.CODE,  &s.NELION, &s.GAMMAR, &s.GAMMAS,    &s.GAMMAW, &s.ALPHA};
}

// A prompt is a field list of literals ending in $: the answer is typed on the same line.
inline void write_prompt(textio::Units& units, FieldList prompt) {
  textio::write_record(units, textio::console_output_unit, prompt, std::span<const textio::OutValue>{});
}

}  // namespace ewdeck::deck
