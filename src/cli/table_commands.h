// The table subcommands as the command line runs them: `build` and `answers`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ewdeck::cli {

// `build [--skip-missing] TABLE [LIST]`.
int run_build(std::span<const std::string> operands);

// `answers TABLE`.
int run_answers(std::span<const std::string> operands);

// How many operands they take, or the usage error's text.
std::optional<std::string> build_operand_error(std::span<const std::string_view> operands);
std::optional<std::string> answers_operand_error(std::span<const std::string_view> operands);

}  // namespace ewdeck::cli
