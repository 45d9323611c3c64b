// The deck shown as two tables: one row per line block (its section, the
// measured and the record's wavelength and their distance, the equivalent
// width, code, log gf, the lower level's excitation potential and the
// reduced equivalent width), then one row per species with its count and
// ranges. Both are a list of named columns of texts, so that every listing
// format writes the same cells.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/deck_reading/deck_contents.h"

namespace ewdeck::tools {

struct DeckListing {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

DeckListing line_listing(const DeckContents& deck);
DeckListing species_listing(const DeckContents& deck);

// The table as text: right-aligned columns, two blanks apart, the names above.
void write_text_listing(const DeckListing& listing, std::ostream& out);

// Both tables as text, a blank line between them, and the closing line that
// says what the deck holds.
void write_deck_text(const DeckContents& deck, std::ostream& out);

}  // namespace ewdeck::tools
