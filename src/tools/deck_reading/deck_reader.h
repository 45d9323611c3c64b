// A deck read back record by record and held to what a session writes: the
// VTUR card and its velocities, the section cards, the line blocks, END and
// STOP or the model and its trailer. Every record is decoded with the field
// list it was written with and edited again with the same list; a record
// that does not come back byte for byte is one no session writes, and its
// first differing field is named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"
#include "tools/deck_reading/deck_contents.h"

namespace ewdeck::tools {

// Reads the deck `file` (without one, the session's: $FORT1, else fort.1)
// on the deck's unit, read only and without a lock, so that a deck a
// session is still writing is read as far as it goes. Errors for what the
// analysis program would misread or no session writes go into the notes;
// a file that cannot be opened or read throws IoError.
DeckContents read_deck(textio::Units& units, std::optional<std::string_view> file);

// The same on records already in memory, for tests; `path` is only shown.
DeckContents read_deck_records(const std::vector<std::string>& records, std::string_view path);

}  // namespace ewdeck::tools
