// The table subcommands as the command line runs them: `build` and `answers`.
#pragma once

#include <optional>
#include <string_view>

#include "cli/command_line.h"
#include "tools/table/table_options.h"

namespace ewdeck::cli {

// `build [--skip-missing] [-o DECK] TABLE [LIST]`.
int run_build(const Command& command);

// `answers [--skip-missing] TABLE [LIST]`.
int run_answers(const Command& command);

// The table options of the command (--layout, --units, ...); nothing when
// one of their values cannot be taken, after its usage error on standard error.
std::optional<tools::TableOptions> table_options_of(const Command& command, std::string_view subcommand);

}  // namespace ewdeck::cli
