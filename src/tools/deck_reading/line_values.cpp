/*
 * Small helpers that turn a line's numbers into names, texts and comparable quantities. Species
 * naming and ordering both go through the session's species index, whereas same_species compares
 * the codes themselves, bit for bit.
 */
#include "tools/deck_reading/line_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "deck/line_search.h"

namespace ewdeck::tools {

namespace {

constexpr std::array<std::string_view, 99> elements = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
    "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
    "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
    "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
    "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
    "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cf", "Bk", "Es", "Fm"};
constexpr std::array<std::string_view, 6> stages = {"I", "II", "III", "IV", "V", "VI"};

// Fe I is 151 and Fe II 152 in the session's species index.
constexpr std::int32_t fe1 = 151;
constexpr std::int32_t fe2 = 152;

int rank(float code) {
  const std::int32_t index = deck::species_index(code);
  if (index == fe1) return 0;
  if (index == fe2) return 1;
  return 2;
}

}  // namespace

std::string species_name(float CODE) {
  const std::int32_t index = deck::species_index(CODE);
  if (std::isfinite(CODE) && CODE >= 1.0f && index >= 1 && index <= 6 * static_cast<std::int32_t>(elements.size())) {
    // Each element takes six consecutive indices, one per ionization stage, counted from 1. For
    // 151, 150 / 6 = 25 picks Fe and 150 % 6 = 0 picks I; 152 gives Fe II.
    const auto z = static_cast<std::size_t>((index - 1) / 6);
    const auto ion = static_cast<std::size_t>((index - 1) % 6);
    return std::string(elements[z]) + ' ' + std::string(stages[ion]);
  }
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, CODE, std::chars_format::fixed, 2);
  return "code " + std::string(text, written.ptr);
}

std::string fixed_digits(double value, int digits) {
  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  return std::string(text, written.ptr);
}

double lower_excitation_ev(const DeckLine& line) { return std::min(line.E, line.EP) / wavenumbers_per_ev; }

std::optional<double> reduced_width(const DeckLine& line) {
  // Written as negated comparisons so that NaN is turned away together with zero and negative
  // values. A width of 5 pm at 500 nm gives log10(0.005 / 500) = -5.
  if (!(line.EW > 0.0f) || !(line.WL > 0.0f)) return std::nullopt;
  // pm over nm: 1 pm is 1e-3 nm.
  return std::log10(static_cast<double>(line.EW) * 1e-3 / static_cast<double>(line.WL));
}

// Codes of equal rank fall back to numeric order. Equal codes give false both ways, as a sort's
// comparison requires.
bool species_before(float a, float b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb;
  return a < b;
}

// Comparing bits lets a NaN code equal itself, so a search through codes already collected finds
// it again; with == each such line would count as a new species.
bool same_species(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace ewdeck::tools
