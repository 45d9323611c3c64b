// `ewdeck journal [FILE]` as the command line runs it.
#pragma once

#include "cli/command_line.h"

namespace ewdeck::cli {

// Prints the journal FILE (by default the session's, inplines.dat in the
// working directory) as a table of measured lines; opens it read only and
// never creates it.
int run_journal(const Command& command);

}  // namespace ewdeck::cli
