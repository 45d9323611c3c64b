// What the listing, the checks and the plot derive from a line of a deck:
// the species' name, the lower level's excitation potential in eV, the
// reduced equivalent width, the order in which species are shown, and the
// one way they all write a derived number.
#pragma once

#include <optional>
#include <string>

#include "tools/deck_reading/deck_contents.h"

namespace ewdeck::tools {

// cm^-1 in one electronvolt.
inline constexpr double wavenumbers_per_ev = 8065.543937;

// "Fe I" for 26.00, "Fe II" for 26.01; the code itself for what names no
// atom or ion (a molecule's code, a negative one).
std::string species_name(float CODE);

// The lower level's excitation potential in eV: the smaller of E and EP,
// which the list gives in cm^-1 in either order.
double lower_excitation_ev(const DeckLine& line);

// log10(EW / WL), the equivalent width (pm) and the record's wavelength (nm)
// taken in the same unit: dimensionless. None for a width that is not positive.
std::optional<double> reduced_width(const DeckLine& line);

// The order of species in the summaries and the plot: Fe I, Fe II, then by
// code. True when `a` comes before `b`.
bool species_before(float a, float b);

// Whether two codes are one species: the same single-precision value.
bool same_species(float a, float b);

// A derived number with `digits` after the point, rounded from its exact
// binary value as std::to_chars rounds, so the listing, the warnings and the
// plot show one value alike.
std::string fixed_digits(double value, int digits);

}  // namespace ewdeck::tools
