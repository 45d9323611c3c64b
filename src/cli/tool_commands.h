// The line-list subcommands as the command line runs them: their operands
// read, the unit failures turned into the usual report, standard output that
// cannot be written said and given its own status, the exit status.
#pragma once

#include "cli/command_line.h"

namespace ewdeck::cli {

// `check [FILE]`.
int run_check(const Command& command);

// `find WAVELENGTH TOLERANCE CODE [FILE]` and `find --table MEASURED [FILE]`.
// A number that a session would not read as its answer is a usage error.
int run_find(const Command& command);

}  // namespace ewdeck::cli
