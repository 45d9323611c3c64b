// The species reader: every form a file writes a species in, to the list's
// code, and every refusal with its reason.
#include "tools/species/species_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ewdeck::tools {
namespace {

using enum SpeciesConvention;

// Checks both directions between a species text and its code, an integer of hundredths, so that
// 26.01 is 2601 and comparisons are exact. The table below feeds read_species one text under one
// convention and expects either a code with an empty reason, or no code and a reason holding a
// given word. Further tests check the text code_text writes, then pass that text back through
// read_species for a grid of atoms and ion stages.
struct Case {
  std::string_view text;
  SpeciesConvention convention;
  // Zero can stand for a refusal because the smallest code accepted in these cases is 100, neutral
  // hydrogen.
  std::int32_t hundredths;   // 0: refused
  // A refused row needs a word here, or the search in the test would accept whatever reason came
  // back.
  std::string_view because;  // a word of the reason when refused
};

// The same text can change meaning with the convention: "26.1" is refused as a list code but is
// 2601 in z_ion, while "26.01" is 2601 as a list code and refused as an isotope in z_ion. In names
// the stage counts from one, so "Fe 2" ends in 01, whereas plus signs count the charge, so "Fe+"
// gives 2601 too. Molecules put the lower atomic number first: "TiO 1" and "OTi 1" are both 8 and
// 22, hence 82200. Letter case decides between "Co 1" and "CO 1", and "co 1" is refused because
// both fit.
constexpr Case cases[] = {
    // The list's own code.
    {"26.01", list_code, 2601, ""},
    {"26.00", list_code, 2600, ""},
    {"26", list_code, 2600, ""},
    {" 26.01 ", list_code, 2601, ""},
    {"26.010", list_code, 2601, ""},
    {"1.00", list_code, 100, ""},
    {"2.01", list_code, 201, ""},
    {"92.05", list_code, 9205, ""},
    {"607.00", list_code, 60700, ""},
    {"607.01", list_code, 60701, ""},
    {"822.00", list_code, 82200, ""},
    {"101.00", list_code, 10100, ""},
    {"26.1", list_code, 0, "one decimal"},
    {"26.10", list_code, 0, "ion stage"},
    {"26.06", list_code, 0, "ion stage"},
    {"1.01", list_code, 0, "ion stage"},
    {"2.02", list_code, 0, "ion stage"},
    {"26.011", list_code, 0, "two decimals"},
    {"607.02", list_code, 0, "neutral or singly"},
    {"0.00", list_code, 0, "atomic number"},
    {"93.00", list_code, 0, "atomic number"},
    {"99.00", list_code, 0, "atomic number"},
    {"706.00", list_code, 0, "increasing"},
    {"600.00", list_code, 0, "increasing"},
    {"1000.00", list_code, 0, "fit"},
    {"-26.01", list_code, 0, "digits"},
    {"26.0x", list_code, 0, "digits"},
    {".", list_code, 0, "digits"},
    {"", list_code, 0, "no species"},
    {"Fe II", list_code, 0, "digits"},
    // Z.ion, the stage in the first decimal.
    {"26.0", z_ion, 2600, ""},
    {"26.1", z_ion, 2601, ""},
    {"26.10", z_ion, 2601, ""},
    {"26", z_ion, 2600, ""},
    {"22.0", z_ion, 2200, ""},
    {"606.0", z_ion, 60600, ""},
    {"106.0", z_ion, 10600, ""},
    {"607.1", z_ion, 60701, ""},
    {"26.01", z_ion, 0, "isotope"},
    {"606.01213", z_ion, 0, "isotope"},
    {"26.6", z_ion, 0, "ion stage"},
    {"1.1", z_ion, 0, "ion stage"},
    {"606.2", z_ion, 0, "neutral or singly"},
    {"10108.0", z_ion, 0, "fit"},
    // Names.
    {"Fe I", name, 2600, ""},
    {"Fe 1", name, 2600, ""},
    {"FeI", name, 2600, ""},
    {"Fe II", name, 2601, ""},
    {"FeII", name, 2601, ""},
    {"Fe+", name, 2601, ""},
    {"Fe +", name, 2601, ""},
    {"Fe++", name, 2602, ""},
    {"Fe 2", name, 2601, ""},
    {"FeIII", name, 2602, ""},
    {"Fe VI", name, 2605, ""},
    {"FE II", name, 2601, ""},
    {"fe ii", name, 2601, ""},
    {"feii", name, 2601, ""},
    {"'Ti 1'", name, 2200, ""},
    {"'Ti 2'", name, 2201, ""},
    {"CII", name, 601, ""},
    {"C I", name, 600, ""},
    {"NiI", name, 2800, ""},
    {"Co 1", name, 2700, ""},
    {"CO 1", name, 60800, ""},
    {"CN 1", name, 60700, ""},
    {"CN 2", name, 60701, ""},
    {"TiO 1", name, 82200, ""},
    {"OTi 1", name, 82200, ""},
    {"CH 1", name, 10600, ""},
    {"C2 1", name, 60600, ""},
    {"H2 1", name, 10100, ""},
    {"U 1", name, 9200, ""},
    {"H 1", name, 100, ""},
    {"co 1", name, 0, "more than one"},
    {"nii", name, 0, "more than one"},
    {"H 2", name, 0, "ion stage"},
    {"He 3", name, 0, "ion stage"},
    {"Fe 7", name, 0, "ion stage"},
    {"Fe VII", name, 0, "not a species name"},
    {"CN 3", name, 0, "neutral or singly"},
    {"H2O 1", name, 0, "fit"},
    {"SiS 1", name, 0, "fit"},
    {"Fe", name, 0, "no ion stage"},
    {"C2", name, 0, "no ion stage"},
    {"Xx 1", name, 0, "not a species name"},
    {"Fe-1", name, 0, "not a species name"},
    {"26.01", name, 0, "not a species name"},
    {"Fe 0", name, 0, "not a species name"},
    {"C1 1", name, 0, "not a species name"},
    {"CoCoCoCoCoCoCoCoCo 1", name, 0, "not a species name"},
    {"''", name, 0, "no species"},
    // A name, or Z.ion when it starts with a digit.
    {"Fe II", name_or_z_ion, 2601, ""},
    {"26.1", name_or_z_ion, 2601, ""},
    {"606.0", name_or_z_ion, 60600, ""},
    {"26.01", name_or_z_ion, 0, "isotope"},
};

TEST(SpeciesCode, EveryFormReadsToTheListsCodeOrItsReason) {
  for (const Case& c : cases) {
    const SpeciesReading reading = read_species(c.text, c.convention);
    if (c.hundredths != 0) {
      // ASSERT rather than EXPECT, since the next line dereferences the code.
      ASSERT_TRUE(reading.code.has_value()) << "'" << c.text << "': " << reading.reason;
      EXPECT_EQ(reading.code->hundredths, c.hundredths) << "'" << c.text << "'";
      EXPECT_TRUE(reading.reason.empty()) << "'" << c.text << "'";
    } else {
      // The message is built only when the expectation fails, which is when a code is present, so
      // the dereference never meets an empty optional.
      EXPECT_FALSE(reading.code.has_value()) << "'" << c.text << "' read as " << reading.code->hundredths;
      // Only a word is looked for, so a reason can be reworded as long as it keeps that word.
      EXPECT_NE(reading.reason.find(c.because), std::string_view::npos) << "'" << c.text << "': " << reading.reason;
    }
  }
}

TEST(SpeciesCode, TheCodeIsWrittenAsTheListsFieldHoldsIt) {
  // Writing does not validate: 0 and -2601 get a text, although the cases above refuse "0.00" and
  // "-26.01" on reading. The two decimals are kept even when they are zero, and the minus sign
  // stands once, in front.
  const std::pair<std::int32_t, std::string_view> texts[] = {{2601, "26.01"},   {2600, "26.00"},   {100, "1.00"},
                                                             {60700, "607.00"}, {82201, "822.01"}, {9205, "92.05"},
                                                             {0, "0.00"},       {-2601, "-26.01"}};
  for (const auto& [hundredths, text] : texts) EXPECT_EQ(code_text(SpeciesCode{hundredths}), text);
}

TEST(SpeciesCode, EveryAtomAndStageTheListCodesReadsBackFromItsText) {
  // The code's text is a list code again, for every atom and stage the list holds.
  for (std::int32_t z = 1; z <= 92; ++z) {
    // Stage 0 is the neutral atom, and 5 is the highest stage the list code takes: the table
    // refuses "26.06".
    for (std::int32_t stage = 0; stage <= 5; ++stage) {
      const SpeciesCode code{z * 100 + stage};
      const SpeciesReading reading = read_species(code_text(code), list_code);
      // An atom cannot lose more electrons than it has, and its bare nucleus is refused too. For z
      // = 2, stages 0 and 1 read back as 200 and 201, while "2.02" must be refused; from z = 6 on,
      // all six stages are accepted.
      if (stage < z) {
        ASSERT_TRUE(reading.code.has_value()) << code_text(code) << ": " << reading.reason;
        EXPECT_EQ(*reading.code, code);
      } else {
        EXPECT_FALSE(reading.code.has_value()) << code_text(code);
      }
    }
  }
}

}  // namespace
}  // namespace ewdeck::tools
