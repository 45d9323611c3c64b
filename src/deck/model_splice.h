// The two endings of a run: the model splice with the deck trailer, and the
// plain END and STOP of the stop question. Both close the deck and end the run.
#pragma once

#include <string_view>

#include "deck/run_state.h"
#include "textio/units.h"

namespace ewdeck::deck {

// How unit 3 is opened on the model-file answer (the 80 characters of MODFILE).
textio::OpenRequest model_request(std::string_view MODFILE);

// END, the model file named on the console (at most 500 records, BEGIN
// records dropped), the trailer cards, END and STOP. Returns the exit status.
int splice_model_and_end(textio::Units& units, RunState& s);

// END and STOP, close the deck, end the run. Returns the exit status.
int end_deck(textio::Units& units);

}  // namespace ewdeck::deck
