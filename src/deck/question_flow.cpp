#include "deck/question_flow.h"

namespace ewdeck::deck {

int run(textio::Units& units) { return units.end_run(); }

}  // namespace ewdeck::deck
