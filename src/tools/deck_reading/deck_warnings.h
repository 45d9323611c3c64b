// What a deck may legally hold but most likely should not: a line block
// twice, one wavelength and code with two equivalent widths, an equivalent
// width of zero or one far from the rest of its species, no model.
#pragma once

#include <cstddef>

#include "tools/deck_reading/deck_contents.h"

namespace ewdeck::tools {

// A line is far from its species when its reduced equivalent width lies
// more than the larger of these from the species' median: five times the
// median absolute deviation scaled to a normal spread (1.4826), and one
// decade. The median and its deviation are robust: one wild line moves
// neither, so it cannot hide itself. Judged only for species with at least
// `fewest_for_spread` lines of positive width, since fewer give no spread.
inline constexpr std::size_t fewest_for_spread = 5;
inline constexpr double robust_deviations = 5.0;
inline constexpr double normal_spread_of_deviation = 1.4826;
inline constexpr double least_distance_decades = 1.0;

// Adds the warnings to the deck's notes and sorts all notes by record.
void add_deck_warnings(DeckContents& deck);

}  // namespace ewdeck::tools
