// One measured line: its answers, its journal entry, its search in the line
// list and its three-record line block in the deck.
#pragma once

#include <cstddef>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/units.h"

namespace ewdeck::deck {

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
