// Replaying the line journal of an earlier run into this run's deck.
#pragma once

#include "deck/run_state.h"
#include "textio/units.h"

namespace ewdeck::deck {

// Copies AVER cards and complete line entries from the journal's current
// position to the deck; stops at the end of the journal, at any other card
// (consumed), or before an entry that is cut short, which is left for the
// run's next journal record to replace.
void replay_journal(textio::Units& units, RunState& s);

}  // namespace ewdeck::deck
