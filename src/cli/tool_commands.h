// The line-list subcommands as the command line runs them: their operands
// read, the unit failures turned into the usual report, the exit status.
#pragma once

#include <span>
#include <string>

namespace ewdeck::cli {

// `check [FILE]`.
int run_check(std::span<const std::string> operands);

// `find WAVELENGTH TOLERANCE CODE [FILE]` and `find --table MEASURED [FILE]`.
// A number that a session would not read as its answer is a usage error.
int run_find(std::span<const std::string> operands);

}  // namespace ewdeck::cli
