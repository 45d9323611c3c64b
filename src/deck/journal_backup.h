// The journal is never cut without a copy: a run that starts it afresh, or
// replaces what followed the card a replay stopped on, first keeps the whole
// journal as its newest copy beside it (inplines.dat~, inplines.dat.~N~:
// file_backup.h).
#pragma once

#include "textio/units.h"

namespace ewdeck::deck {

// Called before every journal write; only the run's first write can cut, so
// the later calls find nothing to keep. A person at a terminal is told.
void keep_journal_before_write(textio::Units& units);

}  // namespace ewdeck::deck
