// `ewdeck deck [--table | --plot FILE] [DECK]` as the command line runs it.
#pragma once

#include "cli/command_line.h"

namespace ewdeck::cli {

// Reads the deck DECK (by default the session's) back and shows it, takes
// it out as a table or plots it; opens it read only and never changes it.
int run_deck(const Command& command);

}  // namespace ewdeck::cli
