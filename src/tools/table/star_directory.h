// The directory a star's deck is built in by build --each-star: its name is
// the star's, so a name that would lead elsewhere, hide the directory or
// trouble the shell is refused rather than changed.
#pragma once

#include <string>
#include <string_view>

namespace ewdeck::tools {

// Why `name` cannot name a star's directory, or the empty text when it can.
std::string_view unsafe_directory_reason(std::string_view name) noexcept;

// `text` with every "{star}" in it replaced by `star`: one model file a star.
std::string for_star(std::string_view text, std::string_view star);

}  // namespace ewdeck::tools
