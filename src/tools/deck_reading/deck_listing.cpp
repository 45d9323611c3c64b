/*
 * Turns a read-back deck into cells of text and writes them out. The two listing builders walk the
 * deck's lines and fill rows whose order of cells must match their `columns` and `numeric`
 * vectors, since the writers go by position. As text, both tables and a closing summary go to one
 * stream; as data, the line table goes through the listing writer and the rest goes to the error
 * stream. A cell without a value is the text "-", which the data writer turns into a missing
 * number.
 */
#include "tools/deck_reading/deck_listing.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "tools/deck_reading/line_values.h"
#include "tools/listing/listing_writer.h"

namespace ewdeck::tools {

namespace {

// The no_section test must come before the index into `sections`: a line that stands before the
// first section card has no entry there.
std::string section_name(const DeckContents& deck, std::size_t section) {
  if (section == no_section) return "-";
  switch (deck.sections[section].kind) {
    case DeckSectionKind::vtur:
      return "VTUR";
    case DeckSectionKind::prof:
      return "PROF";
    case DeckSectionKind::aver:
      return "AVER";
    case DeckSectionKind::curv:
      return "CURV";
  }
  return "-";
}

// `low` and `high` mean nothing until `any` is set. The first value becomes both ends, so that the
// initial zeros do not enter the range: adding 5 and then 3 gives 3 to 5, not 0 to 5.
struct Range {
  double low = 0;
  double high = 0;
  bool any = false;
  void add(double v) {
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
  }
};

}  // namespace

DeckListing line_listing(const DeckContents& deck) {
  DeckListing listing;
  listing.columns = {"record",      "section", "ew_pm",  "measured_nm", "record_nm",
                     "distance_nm", "code",    "log_gf", "lower_ep_ev", "log_ew_over_wl"};
  // One flag for each name above, in the same order. `section` is the one text column, so its "-"
  // stays a text in the data formats while "-" in any other column becomes a missing value.
  listing.numeric = {true, false, true, true, true, true, true, true, true, true};
  for (const DeckLine& line : deck.lines) {
    const std::optional<double> r = reduced_width(line);
    // The distance the search tested, in single precision.
    const float distance = line.WL - line.WLOBS;
    listing.rows.push_back({std::to_string(line.record), section_name(deck, line.section), line.ew_text,
                            line.wlobs_text, line.wl_text, fixed_digits(distance, 4), line.code_text, line.gflog_text,
                            fixed_digits(lower_excitation_ev(line), 3), r ? fixed_digits(*r, 3) : "-"});
  }
  return listing;
}

DeckListing species_listing(const DeckContents& deck) {
  DeckListing listing;
  listing.columns = {"species",           "code",      "lines",           "wl_min_nm",       "wl_max_nm",
                     "ew_min_pm",         "ew_max_pm", "lower_ep_min_ev", "lower_ep_max_ev", "log_ew_over_wl_min",
                     "log_ew_over_wl_max"};
  listing.numeric = {false, true, true, true, true, true, true, true, true, true, true};
  // The first line of each species in deck order; its code's text and name stand for the species
  // in the row. The pointers stay valid because deck.lines is not changed here.
  std::vector<const DeckLine*> firsts;
  for (const DeckLine& line : deck.lines) {
    if (std::ranges::none_of(firsts, [&](const DeckLine* f) { return same_species(f->CODE, line.CODE); })) {
      firsts.push_back(&line);
    }
  }
  std::ranges::stable_sort(firsts,
                           [](const DeckLine* a, const DeckLine* b) { return species_before(a->CODE, b->CODE); });
  for (const DeckLine* first : firsts) {
    Range wl, ew, ep, rw;
    std::size_t count = 0;
    // The deck is scanned again for each species, so the work grows as lines times species.
    for (const DeckLine& line : deck.lines) {
      if (!same_species(line.CODE, first->CODE)) continue;
      ++count;
      wl.add(line.WL);
      ew.add(line.EW);
      ep.add(lower_excitation_ev(line));
      // Lines without a reduced width still count and still widen the other ranges, so `rw` can
      // stay empty for a species that has lines; its two cells are then "-".
      if (const std::optional<double> r = reduced_width(line)) rw.add(*r);
    }
    listing.rows.push_back({species_name(first->CODE), first->code_text, std::to_string(count), fixed_digits(wl.low, 4),
                            fixed_digits(wl.high, 4), fixed_digits(ew.low, 2), fixed_digits(ew.high, 2),
                            fixed_digits(ep.low, 3), fixed_digits(ep.high, 3), rw.any ? fixed_digits(rw.low, 3) : "-",
                            rw.any ? fixed_digits(rw.high, 3) : "-"});
  }
  return listing;
}

void write_text_listing(const DeckListing& listing, std::ostream& out) {
  // Each width is the longest of the column's name and its cells, so the subtraction that pads a
  // cell below cannot go under zero. A row must not have more cells than there are names.
  std::vector<std::size_t> widths;
  for (const std::string_view name : listing.columns) widths.push_back(name.size());
  for (const auto& row : listing.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i != 0) text += "  ";
      text.append(widths[i] - cells[i].size(), ' ');
      text += cells[i];
    }
    out << text << '\n';
  };
  line(std::vector<std::string>(listing.columns.begin(), listing.columns.end()));
  for (const auto& row : listing.rows) line(row);
}

namespace {

void write_data_listing(const DeckListing& listing, ListingFormat format, std::ostream& out) {
  ListingWriter writer(out, format, listing.columns);
  for (const auto& row : listing.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // "-" is tested together with `numeric`, as the same text in a text column is a value to
      // write as it stands.
      if (row[i] == "-" && listing.numeric[i]) {
        writer.none();
      } else if (listing.numeric[i]) {
        writer.number(row[i]);
      } else {
        writer.text(row[i]);
      }
    }
    writer.end_row();
  }
  writer.finish();
}

}  // namespace

void write_deck_listing(const DeckContents& deck, ListingFormat format, std::ostream& out, std::ostream& err) {
  const DeckListing lines = line_listing(deck);
  const DeckListing species = species_listing(deck);
  // As data, standard output is the lines' table alone, so that a CSV or
  // JSON reader loads it whole; what the text says after the lines is said
  // on `err` in the text's own words.
  std::ostream& said = format == ListingFormat::text ? out : err;
  if (format != ListingFormat::text) {
    write_data_listing(lines, format, out);
  } else {
    write_text_listing(lines, out);
    out << '\n';
  }
  write_text_listing(species, said);
  said << '\n';
  // `ended` is asked before `has_model`, so a deck whose trailer is missing is said to have no
  // end. The count of lines is that of complete blocks, which can be lower than the number of LINE
  // cards.
  said << deck.path << ": " << counted(deck.records, "record", "records") << ", "
       << counted(deck.lines.size(), "line", "lines") << " of " << counted(species.rows.size(), "species", "species")
       << ", " << counted(deck.sections.size(), "section card", "section cards") << "; "
       << (!deck.ended      ? "no end"
           : deck.has_model ? "the model and its trailer"
                            : "END and STOP, no model")
       << '\n';
}

}  // namespace ewdeck::tools
