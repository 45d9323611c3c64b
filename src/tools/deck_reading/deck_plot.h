// The deck's lines plotted: the reduced equivalent width against the lower
// level's excitation potential, one panel per species (Fe I and Fe II
// first), as plain SVG the program writes itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/units.h"
#include "tools/deck_reading/deck_contents.h"

namespace ewdeck::tools {

// The unit the plot is written on, so that its failures are reported as
// every other file's are.
inline constexpr int plot_unit = 12;

struct DeckPlot {
  std::string svg;
  std::size_t points = 0;
  std::size_t panels = 0;
  std::size_t left_out = 0;  // lines whose width is not positive, which have no reduced width
};

// The SVG document. Each panel is a <g class="panel"> whose data-x-range and
// data-y-range give its axes' ends; each point a <circle class="point"> on
// a line of its own, with the line's record, potential and reduced width.
DeckPlot deck_plot(const DeckContents& deck);

// Writes the plot to `file` through a temporary beside it, renamed into
// place once complete, so that a reader never sees half a plot. Returns the
// path written, as messages show it.
std::string write_deck_plot(textio::Units& units, const DeckPlot& plot, std::string_view file);

}  // namespace ewdeck::tools
