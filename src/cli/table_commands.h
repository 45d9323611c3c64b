// The table subcommands as the command line runs them: `build` and `answers`.
#pragma once

#include "cli/command_line.h"

namespace ewdeck::cli {

// `build [--skip-missing] [-o DECK] TABLE [LIST]`.
int run_build(const Command& command);

// `answers [--skip-missing] TABLE [LIST]`.
int run_answers(const Command& command);

}  // namespace ewdeck::cli
