// The species of a line as the line list codes it, read from the forms the
// field's files write it in. The list's CODE field (F6.2) holds the atomic
// number, or a molecule's atomic numbers, before the point and the ion stage,
// counted from 0, in the two decimals: Fe II is 26.01, CN is 607.00. Other
// files write the same species as Z.ion (26.1 is Fe II there, the stage in
// the first decimal) or by name (Fe II, Fe 2, Fe+, 'Ti 1' in a line-database
// extract, the stage counted from 1). Every reader ends in the one code, or in
// the reason it cannot: a species the list cannot code is refused, never
// guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ewdeck::tools {

// Which forms a text may take.
//   list_code      26.01, 607.00: the list's own code; 26.1 is code 26.10,
//                  ion stage 10, which no species has in the list.
//   z_ion          26.0 Fe I, 26.1 Fe II, 606.0 C2: the stage in the first
//                  decimal, counted from 0; more decimals (an isotope's
//                  digits) must be zeros, since the list's code has no room.
//   name           Fe I, Fe 1, FeI, Fe II, Fe+, Fe 2, CN 1, TiO 1: element
//                  symbols with counts (C2), then the stage: a Roman numeral,
//                  a number counted from 1 (blank-separated), or + signs.
//   name_or_z_ion  a name when the text starts with a letter, else Z.ion.
enum class SpeciesConvention { list_code, z_ion, name, name_or_z_ion };

// The list's code in hundredths: Fe II is 2601 (26.01), CN is 60700 (607.00).
struct SpeciesCode {
  std::int32_t hundredths = 0;
  friend bool operator==(const SpeciesCode&, const SpeciesCode&) = default;
};

// The code, or no code and the reason (a fixed text) why.
struct SpeciesReading {
  std::optional<SpeciesCode> code;
  std::string_view reason;
};

// Reads one species. Blanks around the text, and one pair of single quotes
// around it, do not count. Names are read in the case written (CO is carbon
// monoxide, Co cobalt); a text in one case only is read in any case when only
// one species fits it (FE II, feii), and refused as ambiguous otherwise (co 1).
//
// Molecules are coded as the list codes them: their atomic numbers in
// increasing order, the first as it is and each further one in two digits
// (CN 607, TiO 822, CH 106, C2 606), so only a molecule whose code fits the
// list's F6.2 field (at most 999) can be coded, and only neutral or singly
// ionised. An atom may be ionised up to its fifth stage (VI): the list's
// species index gives each element six stages, and an atom cannot lose more
// electrons than it has (H II, He III are no line's species).
SpeciesReading read_species(std::string_view text, SpeciesConvention convention) noexcept;

// "26.01", "607.00": the code as the list's F6.2 field and an answer hold it.
std::string code_text(SpeciesCode code);

}  // namespace ewdeck::tools
