// The extract reader: lists written as extracts of every kind, unit and
// medium come back as the records they were, within the extract's precision;
// the header's units are read, never guessed; every line is a record's, a
// kind that holds none, or named.
#include "tools/convert/extract_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/extract_writer.h"
#include "tools/convert/list_record.h"
#include "tools/species/species_code.h"

namespace ewdeck::tools {
namespace {

using test_support::ExtractStyle;
using test_support::SourceLine;

// Gives the caller its own string, which stays valid for the views and substrings the checks take
// from it.
std::string record_at(const ExtractReading& reading, std::size_t i) { return reading.record(i); }

// The number in columns [first, first + width) of a record, 1-based as the layout counts them.
double number_at(std::string_view record, std::size_t first, std::size_t width) {
  // The layout's columns start at 1 and the string's offsets at 0, so first = 12 with width 7
  // reads offsets 11 to 17. A record shorter than first - 1 makes substr throw; one that ends
  // inside the field gives a shorter text.
  std::string_view text = record.substr(first - 1, width);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double value = 0;
  // std::from_chars skips no blanks, so the padding on the left has to be gone by now. A field of
  // blanks alone leaves an empty text, which fails the error check below while value stays 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(error, std::errc{}) << "'" << record.substr(first - 1, width) << "'";
  // The number must reach the field's last column: a trailing blank or any leftover character
  // stops the parse early and fails here, so this also checks that numbers stand right-aligned.
  EXPECT_EQ(end, text.data() + text.size()) << "'" << record.substr(first - 1, width) << "'";
  return value;
}

// Blanks are kept, so a comparison with this text checks the padding and the alignment as well as
// the characters.
std::string text_at(std::string_view record, std::size_t first, std::size_t width) {
  return std::string(record.substr(first - 1, width));
}

// The label as the record's 10 columns hold it.
std::string expected_label(std::string_view configuration, std::string_view term) {
  std::string label = test_support::list_label(configuration, term);
  // resize both pads a short label with blanks and cuts a long one to its first ten characters.
  label.resize(10, ' ');
  return label;
}

// Names a style in the failure trace, as in "long stellar nm vacuum eV quoted"; without it a
// failure inside the loop over styles would not say which combination broke.
std::string style_name(const ExtractStyle& s) {
  std::string name = s.format == ExtractFormat::long_format ? "long" : "short";
  name += s.kind == ExtractKind::stellar ? " stellar" : " all";
  name += s.wave_unit == WaveUnit::nm ? " nm" : " A";
  name += s.medium == Medium::vacuum ? " vacuum" : " air";
  name += s.energy_unit == EnergyUnit::ev ? " eV" : " cm";
  name += s.quotes ? " quoted" : " unquoted";
  return name;
}

// Builds the full product of six two-valued choices, 64 styles in all; the last member is true in
// each. The values in the braces go by position and must follow the member order of ExtractStyle.
std::vector<ExtractStyle> every_style() {
  std::vector<ExtractStyle> styles;
  for (const ExtractFormat format : {ExtractFormat::short_format, ExtractFormat::long_format})
    for (const ExtractKind kind : {ExtractKind::all, ExtractKind::stellar})
      for (const WaveUnit wave : {WaveUnit::angstrom, WaveUnit::nm})
        for (const Medium medium : {Medium::air, Medium::vacuum})
          for (const EnergyUnit energy : {EnergyUnit::ev, EnergyUnit::per_cm})
            for (const bool quotes : {true, false})
              styles.push_back(ExtractStyle{format, kind, wave, medium, energy, quotes, true});
  return styles;
}

// One set of source lines is written in each style and read back. The expected values come from
// the source lines' scaled integers, not from the extract's text, so an error in converting units
// or medium shows as a difference.
TEST(ExtractReader, EveryKindUnitAndMediumGivesBackTheListsRecords) {
  const std::vector<SourceLine> lines = test_support::random_source_lines(2026, 300);
  for (const ExtractStyle& style : every_style()) {
    SCOPED_TRACE(style_name(style));
    const ExtractReading reading = read_extract(test_support::write_extract(lines, style));
    // The header is dereferenced right below, so a refused extract has to end the test here, with
    // the refusal as the message.
    ASSERT_TRUE(reading.header.has_value()) << reading.refusal;
    EXPECT_EQ(reading.header->format, style.format);
    EXPECT_EQ(reading.header->kind, style.kind);
    EXPECT_EQ(reading.header->wave_unit, style.wave_unit);
    EXPECT_EQ(reading.header->medium, style.medium);
    EXPECT_EQ(reading.header->energy_unit, style.energy_unit);
    EXPECT_EQ(reading.errors, 0U);
    // Must hold before the loop, which uses one index for both the source lines and the records.
    ASSERT_EQ(reading.record_count(), lines.size());
    std::uint64_t packed = 0;
    std::uint64_t warnings = 0;
    // Only warnings are counted here; the total is held against the number of packed lines once
    // all records are checked.
    for (const ExtractDiagnostic& d : reading.diagnostics) warnings += d.severity == Severity::warning ? 1 : 0;
    const bool long_format = style.format == ExtractFormat::long_format;
    // Half the last decimal an eV energy is written with, in cm^-1, and the single precision it is held in.
    const double energy_precision = style.energy_unit == EnergyUnit::ev ? 0.00005 * per_cm_per_ev + 0.01 : 0.008;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const SourceLine& line = lines[i];
      const std::string record = record_at(reading, i);
      SCOPED_TRACE(std::string(record));
      // The wavelength is compared as text, in nm with four decimals, whatever unit and medium the
      // extract used. The integer counts 0.0001 nm: 4383545 becomes "438.3545", 8 characters after
      // 3 blanks, while from 10'000'000, which is 1000.0000 nm, there are 9 characters after 2
      // blanks. The sum fits wavelengths from 100 nm to below 10000 nm.
      EXPECT_EQ(
          text_at(record, 1, 11),
          test_support::extract_detail::fixed(line.wl, 4).insert(0, 11 - 8 - (line.wl >= 10'000'000 ? 1 : 0), ' '));
      // The source keeps log gf in thousandths and the species code in hundredths, so 200 is
      // expected as 0.2 and 2600 as 26.00.
      EXPECT_DOUBLE_EQ(number_at(record, 12, 7), line.gflog / 1000.0);
      EXPECT_DOUBLE_EQ(number_at(record, 19, 6), line.species.hundredths / 100.0);
      EXPECT_NEAR(number_at(record, 25, 12), static_cast<double>(line.e_low) / 1000.0, energy_precision);
      // The short format carries no upper level, so its upper energy must be exactly 0, with a
      // tolerance of 0.
      EXPECT_NEAR(number_at(record, 53, 12), long_format ? static_cast<double>(line.e_up) / 1000.0 : 0.0,
                  long_format ? energy_precision : 0.0);
      // J is kept doubled in the source so that half-integers stay whole: 9 stands for 4.5. A
      // short extract gives 0 for both levels.
      EXPECT_DOUBLE_EQ(number_at(record, 37, 5), long_format ? line.j_low / 2.0 : 0.0);
      EXPECT_DOUBLE_EQ(number_at(record, 65, 5), long_format ? line.j_up / 2.0 : 0.0);
      // Ten blanks are expected for a short extract, since the label columns must be filled even
      // when there is no label.
      EXPECT_EQ(text_at(record, 43, 10),
                long_format ? expected_label(line.lower_configuration, line.lower_term) : std::string(10, ' '));
      EXPECT_EQ(text_at(record, 71, 10),
                long_format ? expected_label(line.upper_configuration, line.upper_term) : std::string(10, ' '));
      EXPECT_DOUBLE_EQ(number_at(record, 81, 6), line.rad / 100.0);
      EXPECT_DOUBLE_EQ(number_at(record, 87, 6), line.stark / 100.0);
      // A packed van der Waals value is not carried into this column: the record shows 0, and the
      // line is counted for the totals checked after the loop.
      EXPECT_DOUBLE_EQ(number_at(record, 93, 6), line.packed ? 0.0 : line.waals / 100.0);
      packed += line.packed ? 1 : 0;
      std::string ref(line.gf_reference);
      // The reference fills four columns: shorter ones are padded with blanks, longer ones cut.
      ref.resize(4, ' ');
      EXPECT_EQ(text_at(record, 99, 4), ref);
      // Landé factors are compared in thousandths, the scale of the record's columns. A source
      // value of 99'000 is expected as 0, the same as in a short extract.
      const auto lande = [&](std::int32_t thousandths) {
        return long_format && thousandths != 99'000 ? static_cast<double>(thousandths) : 0.0;
      };
      EXPECT_DOUBLE_EQ(number_at(record, 145, 5), lande(line.lande_low));
      EXPECT_DOUBLE_EQ(number_at(record, 150, 5), lande(line.lande_up));
      EXPECT_DOUBLE_EQ(number_at(record, 161, 6), 0.0);
    }
    EXPECT_EQ(reading.packed_waals, packed);
    // Each packed line raises one warning and nothing else raises any, so the two counts must
    // agree.
    EXPECT_EQ(warnings, packed);
  }
}

TEST(ExtractReader, TheSameLineInVacuumAndInAirIsOneWavelength) {
  // 5000.12350 A in vacuum is 4998.72899 A in air.
  EXPECT_NEAR(vacuum_to_air_nm(500.012350), 499.872899, 5e-7);
  EXPECT_EQ(vacuum_to_air_nm(199.5), 199.5);  // below 200 nm extracts keep vacuum
  // Just above the limit the conversion applies, and the air wavelength is the shorter one because
  // air's refractive index is above 1.
  EXPECT_LT(vacuum_to_air_nm(200.5), 200.5);
}

// One short extract-all data line in the style of `header`, for the line cases.
std::string short_extract(
    std::string_view data_lines,
    std::string_view column_header = "Elm Ion  WL_air(A) Excit(eV) log gf* Rad. Stark Waals factor References") {
  return std::string(column_header) + "\n" + std::string(data_lines);
}

// A refusal covers the whole extract: no header, no records, and a message that holds the expected
// reason.
TEST(ExtractReader, UnitsThatCannotBeReadRefuseTheExtract) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view because;
  };
  // This data line can be read under a proper header, so what differs between the cases is the
  // header or the request before it.
  const std::string line = "'Fe 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'  2 gf:GFA'\n";
  const Case cases[] = {
      {"no column header", line, "before the column header"},
      {"nothing", "", "no column header"},
      {"only comments", "# begin request\n# medium air\n# end request\n", "no column header"},
      {"no wavelength unit", short_extract(line, "Elm Ion WL Excit(eV) log gf*"), "wavelength's unit"},
      {"no energy unit", short_extract(line, "Elm Ion WL_air(A) Excit log gf*"), "energies' unit"},
      {"medium against the request", "# begin request\n# medium vacuum\n# end request\n" + short_extract(line),
       "medium is not the request's (line 2)"},
      {"wave unit against the request", "# begin request\n# waveunit nm\n# end request\n" + short_extract(line),
       "wavelength unit is not the request's"},
      {"energy unit against the request", "# begin request\n# energyunit cm-1\n# end request\n" + short_extract(line),
       "energy unit is not the request's"},
      {"format against the request", "# begin request\n# long format\n# end request\n" + short_extract(line),
       "format is not the request's"},
      {"two energy units", short_extract(line, "Elm Ion WL_air(A) log gf* E_low(eV) J lo E_up(cm^-1) J up"),
       "two units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExtractReading reading = read_extract(c.text);
    EXPECT_FALSE(reading.header.has_value());
    EXPECT_NE(reading.refusal.find(c.because), std::string::npos) << reading.refusal;
    EXPECT_EQ(reading.record_count(), 0U);
  }
}

TEST(ExtractReader, TheRequestGivesWhatTheColumnHeaderDoesNotSay) {
  // The column header here says only WL and Excit, without units or medium, so all three must come
  // from the request.
  const std::string text =
      "# begin request\n# waveunit nm\n# energyunit cm-1\n# medium vacuum\n# end request\n"
      "Elm Ion  WL Excit log gf* Rad. Stark Waals factor References\n"
      "'Fe 1', 438.477660, 11976.239, 0.200, 7.870,-5.820, -7.820, 1.220,'  2 gf:GFA'\n";
  const ExtractReading reading = read_extract(text);
  ASSERT_TRUE(reading.header.has_value()) << reading.refusal;
  EXPECT_EQ(header_summary(*reading.header), "short format, extract all, nm in vacuum, cm^-1");
  ASSERT_EQ(reading.record_count(), 1U);
  // The first four fields take 11 + 7 + 6 + 12 = 36 columns. The vacuum wavelength 438.477660 nm
  // comes out as 438.3545 in air, while the energy, already in cm^-1, is unchanged.
  EXPECT_EQ(record_at(reading, 0).substr(0, 36), "   438.3545  0.200 26.00   11976.239");
}

// An unreadable line costs only itself: one error naming it, with the lines on both sides still
// becoming records.
TEST(ExtractReader, EveryLineThatCannotBeReadIsNamedAndTheOthersAreKept) {
  struct Case {
    std::string_view name;
    std::string_view line;
    std::string_view because;
  };
  constexpr std::string_view good = "'Fe 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'  2 gf:GFA'";
  // The good line has 9 fields, the two miscounted ones 8 and 10. The too-wide cases are valid
  // numbers that overflow their columns: 4e12 A is 4e11 nm, whose 12 integer digits alone exceed
  // the 11 columns.
  const Case cases[] = {
      {"a letter in a number", "'Fe 1', 4383.5x5, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'", "not a number"},
      {"an empty number", "'Fe 1', , 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'", "not a number"},
      {"a negative wavelength", "'Fe 1', -4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'",
       "not a positive wavelength"},
      {"a field missing", "'Fe 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820,'x'", "9 fields expected"},
      {"a field too many", "'Fe 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.2, 1.0,'x'", "9 fields expected"},
      {"a species the list cannot code", "'H2O 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'",
       "species 'H2O 1'"},
      {"an ion stage too high", "'Fe 9', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'", "ion stage"},
      {"a wavelength too wide", "'Fe 1', 4e12, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'", "WL"},
      {"an energy too wide", "'Fe 1', 4383.545, 1e9, 0.200, 7.870,-5.820, -7.820, 1.220,'x'", "E does not fit"},
      {"a stray line", "hello there", "not a line of a line-database extract: 'hello there'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        short_extract(std::string(good) + "\n" + std::string(c.line) + "\n" + std::string(good) + "\n");
    const ExtractReading reading = read_extract(text);
    ASSERT_TRUE(reading.header.has_value()) << reading.refusal;
    EXPECT_EQ(reading.record_count(), 2U);
    EXPECT_EQ(reading.errors, 1U);
    ASSERT_EQ(reading.diagnostics.size(), 1U);
    EXPECT_EQ(reading.diagnostics[0].line, 3U);
    EXPECT_EQ(reading.diagnostics[0].severity, Severity::error);
    EXPECT_NE(reading.diagnostics[0].message.find(c.because), std::string::npos) << reading.diagnostics[0].message;
    EXPECT_EQ(reading.record_lines, (std::vector<std::uint64_t>{2, 4}));
  }
}

// Hundreds of species in one extract, more than the reader keeps at hand at
// once, in random order: every line keeps its own species' CODE, and a name
// that cannot be coded is named on every line it stands on.
TEST(ExtractReader, EveryLineOfAManySpeciesExtractHasItsOwnCode) {
  constexpr std::string_view symbols =
      "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr "
      "Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir "
      "Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U";
  std::vector<std::string> names;
  for (std::size_t at = 0; at < symbols.size();) {
    // No blank follows the last symbol, so find gives npos; min turns that into the end of the
    // text, and the step past it ends the loop.
    const std::size_t end = std::min(symbols.find(' ', at), symbols.size());
    for (int stage = 1; stage <= 7; ++stage)
      names.push_back(std::string(symbols.substr(at, end - at)) + " " + std::to_string(stage));
    at = end + 1;
  }
  for (const std::string_view molecule :
       {"CN", "CH", "C2", "OH", "MgH", "TiO", "CO", "NH", "SiH", "FeH", "H2O", "ZrO"}) {
    for (int stage = 1; stage <= 3; ++stage) names.push_back(std::string(molecule) + " " + std::to_string(stage));
  }
  // Forms other than a symbol, a blank and a stage. Whether each can be coded is not written down
  // here; the check below asks read_species.
  names.push_back("FeII");
  names.push_back("Fe+");
  names.push_back("Fe I with a name longer than a slot");

  std::mt19937 random(31);
  std::string lines;
  // These views point into the strings of names, which must not change from here on: adding a name
  // could move the strings and leave the views dangling.
  std::vector<std::string_view> written;
  for (int i = 0; i < 20'000; ++i) {
    const std::string& name = names[random() % names.size()];
    written.push_back(name);
    // Every third name gets a blank before its closing quote and must still give the code of the
    // name without it. The wavelength rises by 1 A per line, so no two lines are alike.
    lines += "'" + name + (i % 3 == 0 ? " " : "") + "', " + std::to_string(4000 + i) +
             ".545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'  2 gf:GFA'\n";
  }
  const ExtractReading reading = read_extract(short_extract(lines));
  ASSERT_TRUE(reading.header.has_value()) << reading.refusal;
  std::size_t record = 0;
  std::size_t diagnostic = 0;
  // Records and diagnostics both come in the order of the lines, so two counters walk them side by
  // side: each line uses up either the next record or the next diagnostic, and one mix-up shifts
  // all that follow.
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(std::string(written[i]));
    // Reading the name directly gives the expected code or reason without depending on the lines
    // read before it.
    const SpeciesReading species = read_species(written[i], SpeciesConvention::name);
    if (species.code) {
      ASSERT_LT(record, reading.record_count());
      // code_place counts from 0 and text_at from 1, hence the + 1.
      const std::string field = text_at(record_at(reading, record), deck::code_place.first + 1, deck::code_place.width);
      // The code is right-aligned in its field, so the leading blanks are dropped before it is
      // compared.
      EXPECT_EQ(field.substr(field.find_first_not_of(' ')), code_text(*species.code));
      ++record;
    } else {
      ASSERT_LT(diagnostic, reading.diagnostics.size());
      EXPECT_NE(reading.diagnostics[diagnostic].message.find(species.reason), std::string::npos)
          << reading.diagnostics[diagnostic].message;
      ++diagnostic;
    }
  }
  // Both counters must end exactly at the totals, or the reading holds a record or diagnostic that
  // belongs to no line.
  EXPECT_EQ(record, reading.record_count());
  EXPECT_EQ(diagnostic, reading.diagnostics.size());
  // Guards the random mix itself: with too few names of either kind the loop above would prove
  // little.
  EXPECT_GT(record, 10'000U);
  EXPECT_GT(diagnostic, 1'000U);
}

TEST(ExtractReader, ALongFormatLineWithoutItsTermLinesIsNamed) {
  const std::string header =
      "Elm Ion WL_air(A) log gf* E_low(eV) J lo E_up(eV) J up lower upper mean Rad. Stark Waals\n";
  const std::string data = "'Fe 1', 4383.545, 0.200, 1.4849, 4.0, 4.3127, 5.0, 1.5, 1.25, 1.3, 7.87,-5.82, -7.82\n";
  const std::string terms = "'  LS   3d7.(4F).4s a5F'\n'  LS   3d7.(4F).4p z5G*'\n'_  gf:GFA'\n";
  const ExtractReading reading = read_extract(header + data + data + terms);
  ASSERT_TRUE(reading.header.has_value());
  EXPECT_EQ(reading.record_count(), 1U);
  ASSERT_EQ(reading.diagnostics.size(), 1U);
  EXPECT_EQ(reading.diagnostics[0].line, 2U);
  EXPECT_NE(reading.diagnostics[0].message.find("without its three lines"), std::string::npos);
  // Offset 42 is column 43, the lower label. Of "3d7.(4F).4s a5F" it keeps the last part of the
  // configuration and the term, padded to ten.
  EXPECT_EQ(record_at(reading, 0).substr(42, 10), "4s a5F    ");
  EXPECT_EQ(record_at(reading, 0).substr(70, 10), "4p z5G*   ");
}

TEST(ExtractReader, LabelsTooLongForTenColumnsKeepTheTerm) {
  const std::string header =
      "Elm Ion WL_air(A) log gf* E_low(eV) J lo E_up(eV) J up lower upper mean Rad. Stark Waals\n";
  const std::string data = "'Fe 1', 4383.545, 0.200, 1.4849, 4.0, 4.3127, 5.0, 1.5, 1.25, 1.3, 7.87,-5.82, -7.82\n";
  const std::string terms = "'  LS   3d6.(5D).4f (3/2)[7/2]*'\n'  JK   3d6.(5D<4>).4s.(6D).5p  2[3/2]long*'\n'_'\n";
  const ExtractReading reading = read_extract(header + data + terms);
  ASSERT_EQ(reading.record_count(), 1U);
  // "(3/2)[7/2]*" alone has 11 characters, so the configuration 4f is dropped and the term is cut
  // to its first ten, losing the asterisk. The upper label below loses its configuration and
  // asterisk in the same way.
  EXPECT_EQ(record_at(reading, 0).substr(42, 10), "(3/2)[7/2]");
  EXPECT_EQ(record_at(reading, 0).substr(70, 10), "2[3/2]long");
  EXPECT_EQ(record_at(reading, 0).substr(98, 4), "    ");  // no gf reference
}

TEST(ExtractReader, EveryKindOfSkippedLineIsCounted) {
  const std::vector<SourceLine> lines = test_support::random_source_lines(7, 3);
  ExtractStyle style;
  style.kind = ExtractKind::stellar;
  // The added line feed makes the single blank line counted below.
  const std::string text = test_support::write_extract(lines, style) + "\n";
  const ExtractReading reading = read_extract(text);
  ASSERT_TRUE(reading.header.has_value());
  using K = SkippedKind;
  // The counts are an array indexed by the value of the kind, so each kind is looked up by its
  // cast value.
  const auto skipped = [&](K kind) { return reading.skipped[static_cast<std::size_t>(kind)]; };
  EXPECT_EQ(skipped(K::header), 3U);  // the range line, the two lines of the column header
  EXPECT_EQ(skipped(K::model), 1U);
  EXPECT_EQ(skipped(K::abundance), 3U);
  EXPECT_EQ(skipped(K::note), 1U);
  EXPECT_EQ(skipped(K::reference), 4U);
  EXPECT_EQ(skipped(K::blank), 1U);
  EXPECT_EQ(skipped(K::comment), 0U);
  EXPECT_EQ(reading.record_count(), 3U);
  EXPECT_EQ(reading.errors, 0U);
}

TEST(ExtractReader, ALargeExtractReadsTheSameInPiecesOnTheThreads) {
  // A long-format record takes four lines, so a quarter of the threshold in records gives about
  // the threshold in lines. The extra 997 records, 3988 lines, put the text clearly above it.
  const std::vector<SourceLine> lines = test_support::random_source_lines(11, parallel_extract_lines / 4 + 997);
  ExtractStyle style;
  style.format = ExtractFormat::long_format;
  style.medium = Medium::vacuum;
  std::string text = test_support::write_extract(lines, style);
  // A line that cannot be read, in the middle, named at its place.
  const std::size_t reference = text.find("\n'_", text.size() / 2) + 1;
  // The search stops at a record's closing reference line, and this is the start of the line after
  // it. Inserting here falls between two records; anywhere else could part a data line from its
  // three quoted lines.
  const std::size_t middle = text.find('\n', reference) + 1;
  // The bad line brings three quoted lines of its own, so its group is complete and the malformed
  // wavelength is its one error.
  text.insert(middle, "'Fe 1', 4383.5x5, 0.2, 1.4, 4.0, 4.3, 5.0, 1.5, 1.2, 1.3, 7.8,-5.8, -7.8\n'a'\n'b'\n'c'\n");
  const ExtractReading one = read_extract(text, 1);
  // The same text again with 7 in place of 1; everything compared below must not depend on how the
  // lines were divided.
  const ExtractReading many = read_extract(text, 7);
  ASSERT_TRUE(one.header.has_value());
  EXPECT_EQ(one.record_count(), lines.size());
  EXPECT_EQ(one.errors, 1U);
  EXPECT_EQ(many.records, one.records);
  EXPECT_EQ(many.record_lines, one.record_lines);
  ASSERT_EQ(many.diagnostics.size(), one.diagnostics.size());
  for (std::size_t i = 0; i < one.diagnostics.size(); ++i) {
    // Line numbers have to count from the start of the extract, not of the piece in which the line
    // was read.
    EXPECT_EQ(many.diagnostics[i].line, one.diagnostics[i].line);
    EXPECT_EQ(many.diagnostics[i].message, one.diagnostics[i].message);
  }
  EXPECT_EQ(many.packed_waals, one.packed_waals);
}

}  // namespace
}  // namespace ewdeck::tools
