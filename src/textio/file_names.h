// How a unit's name text becomes the absolute path it opens and every message shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ewdeck::textio {

// The default name of a unit opened without a name: $FORTn when that variable
// exists (even blank), otherwise "fort.n".
std::string default_unit_name(int unit);

// Resolves a name text: at most 4096 characters considered, leading blanks
// skipped, trailing blanks and NULs removed, "~/" expanded from HOME (or just
// dropped without it), relative names made absolute against the working
// directory. Returns nothing for a name that is left empty.
std::optional<std::string> resolve_path(std::string_view name_text);

// The same with the environment and the working directory given, for tests.
std::optional<std::string> resolve_path(std::string_view name_text, const char* home, std::string_view cwd);

}  // namespace ewdeck::textio
