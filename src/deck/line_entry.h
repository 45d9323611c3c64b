// One measured line: its answers, its journal entry, its search in the line
// list and its three-record line block in the deck.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/units.h"

namespace ewdeck::deck {

// What a found line adds after its search: the deck's records A and B, then
// the journal entry's records from GFLOG on. They depend on the line-list
// record's fields alone, so a build that gives the same record to many stars
// edits them once; the line entry hands them to the units as its own writes
// would, record by record.
struct EditedLineRecords {
  std::string record_a;  // each record with its line feed
  std::string record_b;
  std::string journal;  // GFLOG's record to ALPHA's, one after another
};

// The journal records a line entry writes before its search that every star
// of a wide table writes alike: the keyword, and the wavelength and tolerance
// the answers give (each taken only for a value of the same bits).
struct EditedLineStart {
  float WLOBS = 0.0F;
  float WLTOL = 0.0F;
  std::string keyword;  // each record with its line feed
  std::string wavelength;
  std::string tolerance;
};
std::optional<EditedLineStart> edit_line_start(float WLOBS, float WLTOL);

// Those records edited from `s` as the search leaves it (the line list's
// fields; NELION is worked out from CODE, as the line entry does). None when a
// value does not suit its field (the line entry's own write then fails on
// it), or a record is not one whole line.
std::optional<EditedLineRecords> edit_found_line(const RunState& s);

// Asks the line, journals it and looks it up. `exhausted` means the line list
// held no match: the line data of the run are over.
SearchOutcome enter_line(textio::Units& units, RunState& s, const RecordTargets& line_list, LineLookup& lookup);

// Confirms to a person at a terminal the record a line was matched with;
// answers from a file or a pipe see nothing more.
void say_line_found(textio::Units& units, const RunState& s);

// Tells a person at a terminal which line the line list did not hold, before
// the line data end; answers from a file or a pipe see nothing more.
void say_line_not_found(textio::Units& units, const RunState& s);

// The deck's line block, shared with the replay: header "LINE", EW, WLOBS and
// the star name; record A; record B.
void write_line_header(textio::Units& units, const RunState& s);
void write_line_record_a(textio::Units& units, const RunState& s);
void write_line_record_b(textio::Units& units, const RunState& s);

// Record `index` (0-based) of the journal line entry, from the run variables.
void write_journal_entry_record(textio::Units& units, const RunState& s, std::size_t index);

}  // namespace ewdeck::deck
