// The run: opens the units, asks the star name and walks the question cycle.
#pragma once

#include "textio/units.h"

namespace ewdeck::deck {

// Runs the whole question cycle and returns the exit status of a normal end
// (0). Failures leave as textio::IoError.
int run(textio::Units& units);

}  // namespace ewdeck::deck
