// A deck taken out as a table of measured lines in the format `ewdeck build`
// reads, so that an old deck can be built again against another list.
#pragma once

#include <ostream>
#include <string>

#include "tools/deck_reading/deck_contents.h"

namespace ewdeck::tools {

// The tolerance a row needs to take the deck's record again: the smallest
// single-precision value that the session's match test accepts for the
// measured wavelength and the record's, |WL - WLOBS| itself (the test is
// <=, in single precision), as the shortest decimal text that reads back
// as exactly that value. From the list the deck was built from it takes the
// same record: the session took the first record of the code within its
// own tolerance, which is at least this distance, so every earlier record
// of the code lies farther than that tolerance and farther than this one.
// From another list it takes the fewest earlier records any tolerance that
// finds this wavelength can. This holds when the deck's texts are the
// values the session compared: the list's wavelength with at most the four
// decimals of its field, the measured one typed with at most four.
std::string tolerance_text(const DeckLine& line);

// The table on `out`: the star, the sections with their values and rows
// "WLOBS TOL EW CODE" with the deck's own texts, and '#' comments for what
// a table cannot hold (the model file's name, a VTUR section with no
// velocities, a replayed AVER card).
void write_deck_table(const DeckContents& deck, std::ostream& out);

}  // namespace ewdeck::tools
