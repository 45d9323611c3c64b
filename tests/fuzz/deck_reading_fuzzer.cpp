// `ewdeck deck` on any deck: the fuzzed input is the deck's bytes, read as
// the record layer gives its records (split at line feeds).
//
// Properties:
//  - reading, the checks, the listing, the table and the plot never fail;
//  - the listing as data is the lines alone, a row each, and the species'
//    table and the closing line go beside it as the text writes them;
//  - every line read is a whole block: its header is a LINE record and the
//    two records after it exist;
//  - the notes are in record order and name records of the deck (record 1
//    for an empty one);
//  - a deck with no error has an end, and its table holds one row per line;
//  - the plot holds one point per line of positive width, one panel per species.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "tools/deck_reading/deck_listing.h"
#include "tools/deck_reading/deck_plot.h"
#include "tools/deck_reading/deck_reader.h"
#include "tools/deck_reading/deck_table.h"
#include "tools/deck_reading/deck_warnings.h"
#include "tools/deck_reading/line_values.h"

namespace {

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ewdeck::tools;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> records;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    records.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  DeckContents deck = read_deck_records(records, "deck");
  add_deck_warnings(deck);

  for (const DeckLine& line : deck.lines) {
    FUZZ_CHECK(line.record >= 1 && line.record + 2 <= records.size());
    FUZZ_CHECK(records[line.record - 1].starts_with("LINE"));
  }
  std::uint64_t previous = 0;
  for (const DeckNote& note : deck.notes) {
    FUZZ_CHECK(note.record >= previous);
    FUZZ_CHECK(note.record >= 1 && note.record <= std::max<std::size_t>(records.size(), 1));
    FUZZ_CHECK(note.first_column <= note.last_column);
    previous = note.record;
  }

  std::ostringstream json;
  std::ostringstream json_said;
  write_deck_listing(deck, ListingFormat::json, json, json_said);
  std::ostringstream csv;
  std::ostringstream csv_said;
  write_deck_listing(deck, ListingFormat::csv, csv, csv_said);
  std::ostringstream text;
  std::ostringstream text_said;
  write_deck_listing(deck, ListingFormat::text, text, text_said);
  // As data, one table of the lines (records hold no line feed, so neither
  // does a cell); the rest as the text has it after the lines' table.
  FUZZ_CHECK(count_of(json.str(), "\n") == deck.lines.size());
  FUZZ_CHECK(count_of(csv.str(), "\r\n") == deck.lines.size() + 1);
  FUZZ_CHECK(text_said.str().empty());
  const std::string shown = text.str();
  const std::size_t species = shown.find("\n\n");
  FUZZ_CHECK(species != std::string::npos);
  FUZZ_CHECK(csv_said.str() == shown.substr(species + 2));
  FUZZ_CHECK(json_said.str() == csv_said.str());

  std::ostringstream table;
  write_deck_table(deck, table);
  if (!deck.has_errors()) {
    FUZZ_CHECK(deck.ended);
    std::size_t rows = 0;
    for (const DeckLine& line : deck.lines) {
      const std::string tolerance = tolerance_text(line);
      rows += table.str().find(' ' + tolerance + ' ') != std::string::npos ? 1 : 0;
    }
    FUZZ_CHECK(rows == deck.lines.size());
  }

  const DeckPlot plot = deck_plot(deck);
  std::size_t plotted = 0;
  for (const DeckLine& line : deck.lines) plotted += reduced_width(line) ? 1 : 0;
  FUZZ_CHECK(plot.points == plotted);
  FUZZ_CHECK(plot.points + plot.left_out == deck.lines.size());
  FUZZ_CHECK(count_of(plot.svg, "<circle class=\"point\"") == plot.points);
  FUZZ_CHECK(count_of(plot.svg, "<g class=\"panel\"") == plot.panels);
  return 0;
}
