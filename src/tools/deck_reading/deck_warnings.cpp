/*
 * Adds warnings to a deck that has already been read, then puts all its notes in record order. One
 * pass compares each line with the first of its kind to find repeats; another checks the sign of
 * the widths and measures each line against the median of its species. The passes change nothing
 * but the notes, so the pointers they keep into the deck's lines stay valid while warnings are
 * added.
 */
#include "tools/deck_reading/deck_warnings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/deck_reading/line_values.h"

namespace ewdeck::tools {

namespace {

void warn(DeckContents& deck, std::uint64_t record, std::string message) {
  deck.notes.push_back(DeckNote{record, 0, 0, Severity::warning, std::move(message)});
}

// Takes a copy because it sorts. The values must not be empty, which the caller's minimum count
// ensures. Five values give the one at index 2, four the mean of those at 1 and 2.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void repeats(DeckContents& deck) {
  std::map<std::string, std::uint64_t> blocks;
  std::map<std::pair<std::uint32_t, std::uint32_t>, const DeckLine*> records;
  for (const DeckLine& line : deck.lines) {
    // emplace keeps the first entry, so a third copy is also reported against the first. An
    // identical block stops here and gets no second warning below.
    const auto [block, new_block] = blocks.emplace(line.records, line.record);
    if (!new_block) {
      warn(deck, line.record, "the same line block as record " + std::to_string(block->second));
      continue;
    }
    // The bit patterns give the map a strict order for every float, NaN included, and match only
    // values that are exactly equal.
    const std::pair key{std::bit_cast<std::uint32_t>(line.WL), std::bit_cast<std::uint32_t>(line.CODE)};
    const auto [first, new_record] = records.emplace(key, &line);
    if (new_record) continue;
    const DeckLine& earlier = *first->second;
    if (line.ew_text != earlier.ew_text) {
      warn(deck, line.record,
           "wavelength " + line.wl_text + " of code " + line.code_text + " with a second equivalent width, " +
               line.ew_text + ", after " + earlier.ew_text + " at record " + std::to_string(earlier.record));
    } else {
      warn(deck, line.record,
           "the record of wavelength " + line.wl_text + " and code " + line.code_text + " again, as at record " +
               std::to_string(earlier.record));
    }
  }
}

void widths(DeckContents& deck) {
  for (const DeckLine& line : deck.lines) {
    if (line.EW == 0.0f) {
      warn(deck, line.record, "an equivalent width of zero");
    } else if (line.EW < 0.0f) {
      warn(deck, line.record, "a negative equivalent width, " + line.ew_text);
    }
  }
  std::vector<float> codes;
  for (const DeckLine& line : deck.lines) {
    if (std::ranges::none_of(codes, [&](float c) { return same_species(c, line.CODE); })) codes.push_back(line.CODE);
  }
  for (const float code : codes) {
    std::vector<std::pair<const DeckLine*, double>> of_species;
    for (const DeckLine& line : deck.lines) {
      if (!same_species(line.CODE, code)) continue;
      // Lines without a positive width or wavelength have no logarithm and do not count towards
      // the minimum.
      if (const std::optional<double> r = reduced_width(line)) of_species.emplace_back(&line, *r);
    }
    if (of_species.size() < fewest_for_spread) continue;
    std::vector<double> values;
    for (const auto& entry : of_species) values.push_back(entry.second);
    const double middle = median(values);
    std::vector<double> deviations;
    for (const double v : values) deviations.push_back(std::abs(v - middle));
    const double spread = normal_spread_of_deviation * median(deviations);
    // A median deviation of 0.1 gives 5 * 0.1483 = 0.74, so the floor of one decade applies; 0.3
    // gives 2.22, which is used. The floor also keeps a species with nearly equal widths, whose
    // spread is close to zero, from having small differences reported.
    const double allowed = std::max(robust_deviations * spread, least_distance_decades);
    for (const auto& [line, r] : of_species) {
      if (std::abs(r - middle) <= allowed) continue;
      warn(deck, line->record,
           "reduced equivalent width " + fixed_digits(r, 3) + " lies " + fixed_digits(std::abs(r - middle), 2) +
               " decades from the median " + fixed_digits(middle, 3) + " of the " + std::to_string(of_species.size()) +
               ' ' + species_name(code) + " lines (more than the " + fixed_digits(allowed, 2) + " allowed)");
    }
  }
}

}  // namespace

void add_deck_warnings(DeckContents& deck) {
  repeats(deck);
  widths(deck);
  if (deck.ended && !deck.has_model) {
    warn(deck, deck.end_record,
         "a deck with no model: it ends with END and STOP, and the analysis program has no atmosphere to work on");
  }
  // Warnings were added check by check and species by species. A stable sort keeps that order
  // among notes on the same record.
  std::ranges::stable_sort(deck.notes, {}, &DeckNote::record);
}

}  // namespace ewdeck::tools
