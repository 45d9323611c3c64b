// The run: opens the units, asks the star name and walks the question cycle.
#pragma once

#include <optional>
#include <string_view>

#include "deck/line_search.h"
#include "textio/units.h"

namespace ewdeck::deck {

// What a run opens and where its line entries find their records. A session
// opens the journal "inplines.dat" and the deck under its default name, opens
// the line list and scans it for every line. A build runs the same question
// flow on scripted answers (Units::script_console) with the deck and journal
// on temporaries, the line list already open and the records found in one
// pass.
struct RunSetup {
  textio::OpenRequest journal;
  textio::OpenRequest deck;
  // The names messages show for a journal or deck opened on a temporary.
  std::optional<std::string_view> journal_shown_as;
  std::optional<std::string_view> deck_shown_as;
  bool open_line_list = true;    // false: unit 10 is open already
  LineLookup* lookup = nullptr;  // none: the scan of unit 10
};

// The session's setup.
RunSetup session_setup();

// Runs the whole question cycle and returns the exit status of a normal end
// (0). Failures leave as textio::IoError.
int run(textio::Units& units);
int run(textio::Units& units, const RunSetup& setup);

}  // namespace ewdeck::deck
