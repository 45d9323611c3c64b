// The deck shown as two tables: one row per line block (its section, the
// measured and the record's wavelength and their distance, the equivalent
// width, code, log gf, the lower level's excitation potential and the
// reduced equivalent width), then one row per species with its count and
// ranges. Both are a list of named columns of texts, so that every listing
// format writes the same cells.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/deck_reading/deck_contents.h"
#include "tools/listing/listing_format.h"

namespace ewdeck::tools {

struct DeckListing {
  std::vector<std::string_view> columns;
  std::vector<bool> numeric;  // which columns hold numbers
  std::vector<std::vector<std::string>> rows;
};

DeckListing line_listing(const DeckContents& deck);
DeckListing species_listing(const DeckContents& deck);

// The table as text: right-aligned columns, two blanks apart, the names above.
void write_text_listing(const DeckListing& listing, std::ostream& out);

// Both tables, a blank line between them, and the closing line that says
// what the deck holds. As data, `out` holds the lines' rows alone, one
// table a reader loads as the other listings (a cell shown as "-", no
// reduced width, has no value); the species' table, the blank line and the
// closing line go to `err` as the text writes them, as the other listings
// say there what they found.
void write_deck_listing(const DeckContents& deck, ListingFormat format, std::ostream& out, std::ostream& err);

}  // namespace ewdeck::tools
