// `ewdeck deck`: a deck read back, checked against what a session writes,
// and shown as a listing, taken out as a table of measured lines, or plotted.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "textio/units.h"
#include "tools/listing/listing_format.h"

namespace ewdeck::tools {

enum class DeckView {
  listing,  // the lines and the species on standard output
  table,    // a table of measured lines that `ewdeck build` reads
  plot,     // an SVG plot, named on standard output
};

// Reads the deck `file` (without one, the session's: $FORT1, else fort.1),
// writes its diagnostics to `err` ("DECK:RECORD[:FIRST-LAST]: error: ..."
// and warnings), then the view asked for. `plot_file` names the plot of
// DeckView::plot; `format` how the listing is written. Returns 0 when no error was found, 1 otherwise (warnings
// do not count); a deck that cannot be opened or read throws IoError.
int read_deck_back(textio::Units& units, std::optional<std::string_view> file, DeckView view,
                   std::optional<std::string_view> plot_file, ListingFormat format, std::ostream& out,
                   std::ostream& err);

}  // namespace ewdeck::tools
