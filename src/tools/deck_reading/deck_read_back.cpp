/*
 * Runs the whole read-back: the deck is read, the checks add their warnings, the notes are printed
 * to the error stream, and then the view asked for is written. Errors in the deck do not stop the
 * view, which shows the blocks that could be read whole; they show in the exit status.
 */
#include "tools/deck_reading/deck_read_back.h"

#include <string>

#include "textio/exit_status.h"
#include "tools/deck_reading/deck_listing.h"
#include "tools/deck_reading/deck_plot.h"
#include "tools/deck_reading/deck_reader.h"
#include "tools/deck_reading/deck_table.h"
#include "tools/deck_reading/deck_warnings.h"
#include "tools/line_list/diagnostics.h"

namespace ewdeck::tools {

int read_deck_back(textio::Units& units, std::optional<std::string_view> file, DeckView view,
                   std::optional<std::string_view> plot_file, ListingFormat format, std::ostream& out,
                   std::ostream& err) {
  DeckContents deck = read_deck(units, file);
  // This comes before the notes are printed, since it adds to them and leaves them in record
  // order.
  add_deck_warnings(deck);
  for (const DeckNote& note : deck.notes) {
    std::string place = file_line(deck.path, note.record);
    // Column 0 means the record as a whole, so no columns are named; otherwise columns 5 to 14 add
    // ":5-14" to the place.
    if (note.first_column != 0) {
      place += ':' + std::to_string(note.first_column) + '-' + std::to_string(note.last_column);
    }
    err << diagnostic(place, note.severity, note.message) << '\n';
  }
  switch (view) {
    case DeckView::listing:
      write_deck_listing(deck, format, out, err);
      break;
    case DeckView::table:
      write_deck_table(deck, out);
      break;
    case DeckView::plot: {
      const DeckPlot plot = deck_plot(deck);
      const std::string written = write_deck_plot(units, plot, plot_file.value_or(std::string_view{}));
      out << deck.path << ": " << counted(plot.points, "point", "points") << " in "
          << counted(plot.panels, "panel", "panels");
      if (plot.left_out != 0) out << ", " << plot.left_out << " of width not positive left out";
      out << "; plot " << shown_path(written) << '\n';
      break;
    }
  }
  return textio::exit_code(deck.has_errors() ? textio::ExitStatus::negative_result : textio::ExitStatus::success);
}

}  // namespace ewdeck::tools
