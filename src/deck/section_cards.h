// The section actions: the keyword cards VTUR, PROF, AVER and CURV with what
// each asks and writes, and the section marker K each leaves.
#pragma once

#include "deck/run_state.h"
#include "textio/units.h"

namespace ewdeck::deck {

// VTUR card and velocity record (deck only), K=1, then the existing-journal
// question and, unless it is answered 0, the journal replay.
void vtur_section(textio::Units& units, RunState& s);
// Keyword cards to the deck and then to the journal.
void prof_section(textio::Units& units, RunState& s);
void aver_section(textio::Units& units, RunState& s);
// CURV card (deck and journal) and the grid record (deck only).
void curv_section(textio::Units& units, RunState& s);

}  // namespace ewdeck::deck
