#include "tools/species/species_code.h"

#include <array>
#include <cstddef>
#include <utility>

namespace ewdeck::tools {
namespace {

// Hydrogen to uranium, index + 1 is the atomic number.
constexpr std::array<std::string_view, 92> element_symbols = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",
    "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr",
    "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La",
    "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os",
    "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U"};

constexpr std::string_view no_species = "no species given";
constexpr std::string_view not_a_code = "not a species code: digits, one point and digits expected";
constexpr std::string_view code_decimals = "a species code has two decimals, the ion stage (26.01 is Fe II)";
constexpr std::string_view one_decimal =
    "one decimal in a species code: it has two, so 26.1 is ion stage 10 (Fe II is 26.01)";
constexpr std::string_view z_ion_decimals =
    "more than one decimal of Z.ion: an isotope's digits the list's code cannot hold";
constexpr std::string_view no_element = "no element has this atomic number (1 to 92)";
constexpr std::string_view atom_stage = "an ion stage this element cannot have in the list (at most VI, and below Z)";
constexpr std::string_view molecule_stage = "a molecule can be coded only neutral or singly ionised";
constexpr std::string_view molecule_code = "the molecule's code does not fit the list's code field (at most 999)";
constexpr std::string_view not_a_molecule_code = "not a molecule's code: atomic numbers in increasing order expected";
constexpr std::string_view not_a_name = "not a species name: element symbols, then the ion stage (Fe II, Fe 2, Fe+)";
constexpr std::string_view no_stage = "no ion stage: write it as Fe I, Fe 1 or Fe+ (neutral is I or 1)";
constexpr std::string_view ambiguous_case = "a name in one case fits more than one species: write it as Co or CO";

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(char c) noexcept { return is_upper(c) || is_lower(c); }
constexpr char lower(char c) noexcept { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

SpeciesReading refused(std::string_view reason) noexcept { return {std::nullopt, reason}; }
SpeciesReading coded(std::int32_t hundredths) noexcept { return {SpeciesCode{hundredths}, {}}; }

// Whether a code's number before the point names a species: an atom (1-92) or
// a molecule (its atomic numbers, each after the first in two digits, in
// increasing order, every one an element).
bool is_species_number(std::int32_t number, bool& molecule) noexcept {
  molecule = number > 99;
  if (number < 1 || (number > 92 && !molecule)) return false;
  if (!molecule) return true;
  std::int32_t last = 99;
  while (number > 99) {
    const std::int32_t z = number % 100;
    if (z < 1 || z > 92 || z > last) return false;
    last = z;
    number /= 100;
  }
  return number >= 1 && number <= last;
}

SpeciesReading checked(std::int32_t number, std::int32_t stage) noexcept {
  bool molecule = false;
  if (number > 999) return refused(molecule_code);
  if (!is_species_number(number, molecule)) return refused(molecule ? not_a_molecule_code : no_element);
  if (molecule ? stage > 1 : (stage > 5 || stage >= number)) return refused(molecule ? molecule_stage : atom_stage);
  return coded(number * 100 + stage);
}

// Digits, optionally a point and digits: the number before the point and the
// decimals as written. False for anything else, or a number too long to be a code.
bool split_number(std::string_view text, std::int32_t& number, std::string_view& decimals) noexcept {
  std::size_t i = 0;
  number = 0;
  while (i < text.size() && is_digit(text[i])) {
    if (number > 99'999) return false;
    number = number * 10 + (text[i] - '0');
    ++i;
  }
  const bool has_integer = i > 0;
  decimals = {};
  if (i < text.size() && text[i] == '.') {
    const std::size_t first = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    decimals = text.substr(first, i - first);
  }
  return i == text.size() && (has_integer || !decimals.empty());
}

bool only_zeros(std::string_view digits) noexcept { return digits.find_first_not_of('0') == std::string_view::npos; }

SpeciesReading read_list_code(std::string_view text) noexcept {
  std::int32_t number = 0;
  std::string_view decimals;
  if (!split_number(text, number, decimals)) return refused(not_a_code);
  if (decimals.size() == 1 && decimals[0] != '0') return refused(one_decimal);
  if (decimals.size() > 2 && !only_zeros(decimals.substr(2))) return refused(code_decimals);
  const std::int32_t stage = decimals.empty()       ? 0
                             : decimals.size() == 1 ? 0
                                                    : (decimals[0] - '0') * 10 + (decimals[1] - '0');
  return checked(number, stage);
}

SpeciesReading read_z_ion(std::string_view text) noexcept {
  std::int32_t number = 0;
  std::string_view decimals;
  if (!split_number(text, number, decimals)) return refused(not_a_code);
  if (decimals.size() > 1 && !only_zeros(decimals.substr(1))) return refused(z_ion_decimals);
  return checked(number, decimals.empty() ? 0 : decimals[0] - '0');
}

// A formula as element symbols with optional counts (C2, TiO, H2O). In
// `exact` mode a symbol is an upper-case letter and an optional lower-case
// one; otherwise letters are compared in any case. Every parse that ends at
// the formula's end is counted; `number` holds the code of the first one
// whose code differs from one before (so two distinct codes mean ambiguous).
struct FormulaParses {
  int distinct = 0;
  std::int32_t number = 0;
  bool fits = false;
};

struct Atoms {
  std::array<std::int32_t, 8> z{};
  std::size_t count = 0;
  bool too_many = false;
};

// The molecule's number: increasing atomic numbers, the first as it is and each
// further one in two digits; 0 when it would not fit the code field.
std::int32_t formula_number(const Atoms& atoms) noexcept {
  if (atoms.too_many || atoms.count == 0) return 0;
  std::array<std::int32_t, 8> sorted = atoms.z;
  for (std::size_t i = 1; i < atoms.count; ++i)
    for (std::size_t j = i; j > 0 && sorted[j - 1] > sorted[j]; --j) std::swap(sorted[j - 1], sorted[j]);
  std::int64_t number = sorted[0];
  for (std::size_t i = 1; i < atoms.count; ++i) {
    number = number * 100 + sorted[i];
    if (number > 999) return 0;
  }
  return static_cast<std::int32_t>(number);
}

int symbol_match(std::string_view text, std::size_t at, bool exact) noexcept {
  // Returns a bit set: 1 when a one-letter symbol matches, 2 when a two-letter one does.
  int found = 0;
  for (const std::string_view symbol : element_symbols) {
    if (at + symbol.size() > text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < symbol.size() && same; ++k) {
      const char c = text[at + k];
      same = exact ? c == symbol[k] : lower(c) == lower(symbol[k]);
    }
    if (same) found |= symbol.size() == 1 ? 1 : 2;
  }
  return found;
}

std::int32_t atomic_number(std::string_view text, std::size_t at, std::size_t size, bool exact) noexcept {
  for (std::size_t i = 0; i < element_symbols.size(); ++i) {
    const std::string_view symbol = element_symbols[i];
    if (symbol.size() != size) continue;
    bool same = true;
    for (std::size_t k = 0; k < size && same; ++k) {
      const char c = text[at + k];
      same = exact ? c == symbol[k] : lower(c) == lower(symbol[k]);
    }
    if (same) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

void parse_formula(std::string_view text, std::size_t at, bool exact, Atoms atoms, FormulaParses& parses) noexcept {
  if (at == text.size()) {
    if (atoms.count == 0) return;
    const std::int32_t number = formula_number(atoms);
    if (parses.distinct == 0 || number != parses.number) {
      ++parses.distinct;
      parses.number = number;
      parses.fits = number != 0;
    }
    return;
  }
  const int found = symbol_match(text, at, exact);
  for (std::size_t size = 1; size <= 2; ++size) {
    if ((found & static_cast<int>(size)) == 0) continue;
    Atoms next = atoms;
    const std::int32_t z = atomic_number(text, at, size, exact);
    std::size_t end = at + size;
    std::int32_t count = 1;
    if (end < text.size() && is_digit(text[end])) {
      count = text[end] - '0';
      ++end;
      if (end < text.size() && is_digit(text[end])) return;  // no molecule of ten atoms of one kind fits
      if (count < 2) return;
    }
    for (std::int32_t k = 0; k < count; ++k) {
      if (next.count == next.z.size()) {
        next.too_many = true;
        break;
      }
      next.z[next.count++] = z;
    }
    parse_formula(text, end, exact, next, parses);
  }
}

// The stage written after a formula, counted from 0, or -1 when `suffix` is no stage.
std::int32_t roman_stage(std::string_view suffix, bool exact) noexcept {
  constexpr std::array<std::string_view, 6> numerals = {"I", "II", "III", "IV", "V", "VI"};
  for (std::size_t i = 0; i < numerals.size(); ++i) {
    if (suffix.size() != numerals[i].size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < suffix.size() && same; ++k)
      same = exact ? suffix[k] == numerals[i][k] : lower(suffix[k]) == lower(numerals[i][k]);
    if (same) return static_cast<std::int32_t>(i);
  }
  return -1;
}

struct NameReading {
  int distinct = 0;
  SpeciesReading reading;
  std::int32_t first_code = -1;
};

void add_reading(NameReading& names, std::string_view formula, std::int32_t stage, bool exact) noexcept {
  FormulaParses parses;
  parse_formula(formula, 0, exact, Atoms{}, parses);
  if (parses.distinct == 0) return;
  // A formula read more than one way (in any case) is as ambiguous as two names.
  if (parses.distinct > 1) {
    names.distinct = 2;
    names.reading = refused(ambiguous_case);
    names.first_code = -1;
    return;
  }
  if (names.distinct > 1) return;
  SpeciesReading reading = parses.fits ? checked(parses.number, stage) : refused(molecule_code);
  const std::int32_t code = reading.code ? reading.code->hundredths : -2 - parses.distinct;
  if (names.distinct > 0 && code == names.first_code) return;
  // A reading that codes a species wins over one that is refused (FeII is Fe II, not an iodide).
  if (names.distinct > 0 && names.reading.code && !reading.code) return;
  if (names.distinct > 0 && !names.reading.code && reading.code) names.distinct = 0;
  ++names.distinct;
  names.first_code = code;
  names.reading = reading;
}

NameReading read_name_in(std::string_view text, bool exact) noexcept {
  NameReading names;
  // The stage as a separate word: a Roman numeral, a number from 1, or + signs.
  const std::size_t blank = text.find_last_of(" \t");
  if (blank != std::string_view::npos) {
    const std::string_view formula = trimmed(text.substr(0, blank));
    const std::string_view word = text.substr(blank + 1);
    std::int32_t stage = roman_stage(word, exact);
    if (stage < 0 && !word.empty() && word.size() <= 2 && is_digit(word[0]) &&
        (word.size() == 1 || is_digit(word[1]))) {
      stage = word.size() == 1 ? word[0] - '1' : (word[0] - '0') * 10 + (word[1] - '0') - 1;
    }
    if (stage < 0 && word.find_first_not_of('+') == std::string_view::npos)
      stage = static_cast<std::int32_t>(word.size());
    if (stage >= 0) add_reading(names, formula, stage, exact);
    return names;
  }
  // Glued: + signs, or a Roman numeral of I and V letters, at the end.
  std::size_t plus = text.size();
  while (plus > 0 && text[plus - 1] == '+') --plus;
  if (plus < text.size()) {
    add_reading(names, text.substr(0, plus), static_cast<std::int32_t>(text.size() - plus), exact);
    return names;
  }
  // Written in its case, the longest numeral is the stage (CII is C II, not
  // an iodide); in one case every reading counts, so that nii (N II or Ni I)
  // is refused.
  for (std::size_t size = 3; size >= 1; --size) {
    if (size >= text.size()) continue;
    const std::int32_t stage = roman_stage(text.substr(text.size() - size), exact);
    if (stage >= 0) add_reading(names, text.substr(0, text.size() - size), stage, exact);
    if (exact && names.distinct > 0) break;
  }
  return names;
}

bool in_one_case(std::string_view text) noexcept {
  bool upper = false;
  bool lower_seen = false;
  for (const char c : text) {
    upper = upper || is_upper(c);
    lower_seen = lower_seen || is_lower(c);
  }
  return !(upper && lower_seen);
}

SpeciesReading read_name(std::string_view text) noexcept {
  for (const char c : text) {
    if (!is_letter(c) && !is_digit(c) && c != ' ' && c != '\t' && c != '+') return refused(not_a_name);
  }
  // No species is written in more letters; a longer text is no name and would
  // only cost the readings of its every split into symbols.
  constexpr std::size_t longest_name = 16;
  if (text.empty() || !is_letter(text[0]) || text.size() > longest_name) return refused(not_a_name);
  NameReading names = read_name_in(text, true);
  if (names.distinct == 0 && in_one_case(text)) names = read_name_in(text, false);
  if (names.distinct == 1) return names.reading;
  if (names.distinct > 1) return refused(ambiguous_case);
  // Say why: a formula without a stage, or no formula at all.
  FormulaParses parses;
  parse_formula(text, 0, true, Atoms{}, parses);
  if (parses.distinct == 0 && in_one_case(text)) parse_formula(text, 0, false, Atoms{}, parses);
  return refused(parses.distinct > 0 ? no_stage : not_a_name);
}

}  // namespace

SpeciesReading read_species(std::string_view text, SpeciesConvention convention) noexcept {
  text = trimmed(text);
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') text = trimmed(text.substr(1, text.size() - 2));
  if (text.empty()) return refused(no_species);
  switch (convention) {
    case SpeciesConvention::list_code:
      return read_list_code(text);
    case SpeciesConvention::z_ion:
      return read_z_ion(text);
    case SpeciesConvention::name:
      return read_name(text);
    case SpeciesConvention::name_or_z_ion:
      return is_letter(text[0]) ? read_name(text) : read_z_ion(text);
  }
  return refused(not_a_code);
}

std::string code_text(SpeciesCode code) {
  const std::int64_t signed_hundredths = code.hundredths;
  const std::int64_t hundredths = signed_hundredths < 0 ? -signed_hundredths : signed_hundredths;
  std::string text = signed_hundredths < 0 ? "-" : "";
  text += std::to_string(hundredths / 100);
  const std::int64_t stage = hundredths % 100;
  text += '.';
  text += static_cast<char>('0' + stage / 10);
  text += static_cast<char>('0' + stage % 10);
  return text;
}

}  // namespace ewdeck::tools
