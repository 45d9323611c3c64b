// `ewdeck convert` as the command line runs it.
#pragma once

#include "cli/command_line.h"

namespace ewdeck::cli {

// `convert [-o LIST] EXTRACT...`.
int run_convert(const Command& command);

}  // namespace ewdeck::cli
