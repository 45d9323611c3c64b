// Line lists written as line-database extracts, by the tests' own writer: the
// four kinds (short or long format, extract all or extract stellar), either
// wavelength unit and medium, either energy unit, with or without quotes.
// Every value starts as the list holds it (four decimals of nm in air, three
// of cm^-1), so that what convert makes of the extract can be held to it
// within the extract's precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/convert/extract_reader.h"

namespace test_support {

struct ExtractSpecies {
  std::string_view name;    // as the extract writes it: "Fe 2"
  std::int32_t hundredths;  // the list's code: 2601
};

inline constexpr ExtractSpecies extract_species[] = {
    {"Fe 1", 2600}, {"Fe 2", 2601}, {"Ti 1", 2200},  {"Ti 2", 2201},   {"Ca 1", 2000},  {"Mg 1", 1200},
    {"Si 2", 1401}, {"Ni 1", 2800}, {"CN 1", 60700}, {"TiO 1", 82200}, {"CH 1", 10600}, {"C2 1", 60600}};

// One line as the list holds it.
struct SourceLine {
  std::int64_t wl = 0;  // nm in air, in ten-thousandths: 4998729 is 499.8729
  ExtractSpecies species{};
  std::int32_t gflog = 0;  // thousandths
  std::int64_t e_low = 0;  // cm^-1 in thousandths
  std::int64_t e_up = 0;
  std::int32_t j_low = 0;  // halves: 5 is 2.5
  std::int32_t j_up = 0;
  std::string_view lower_configuration, lower_term, upper_configuration, upper_term;
  std::int32_t rad = 0;  // hundredths; 0 is none
  std::int32_t stark = 0;
  std::int32_t waals = 0;      // hundredths, or with packed set, a packed value
  bool packed = false;         // waals is the packed form, written as 281.251
  std::int32_t lande_low = 0;  // thousandths; 99000 is none
  std::int32_t lande_up = 0;
  std::string_view gf_reference;
};

struct ExtractStyle {
  ewdeck::tools::ExtractFormat format = ewdeck::tools::ExtractFormat::short_format;
  ewdeck::tools::ExtractKind kind = ewdeck::tools::ExtractKind::all;
  ewdeck::tools::WaveUnit wave_unit = ewdeck::tools::WaveUnit::angstrom;
  ewdeck::tools::Medium medium = ewdeck::tools::Medium::air;
  ewdeck::tools::EnergyUnit energy_unit = ewdeck::tools::EnergyUnit::ev;
  bool quotes = true;
  bool request_block = true;  // only for extract all
};

// `count` lines in increasing wavelength, from `seed`.
inline std::vector<SourceLine> random_source_lines(std::uint32_t seed, std::size_t count) {
  static constexpr std::string_view configurations[] = {"3d6.4s2", "3d7.(4F).4p", "3d2.4s.(2D).5s", "2p6.3s"};
  static constexpr std::string_view terms[] = {"a5D", "z5F*", "3D", "y3P*", "e7D"};
  static constexpr std::string_view references[] = {"CAL", "GFA", "VWA", "RU", "MOL"};
  std::mt19937 random(seed);
  const auto between = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  std::vector<SourceLine> lines;
  std::int64_t wl = between(3'000'000, 3'100'000);
  for (std::size_t i = 0; i < count; ++i) {
    wl += between(1, 900);
    SourceLine line;
    line.wl = wl;
    line.species = extract_species[between(0, std::size(extract_species) - 1)];
    line.gflog = static_cast<std::int32_t>(between(-5000, 1500));
    line.e_low = between(0, 60'000'000);
    line.e_up = line.e_low + between(10'000'000, 40'000'000);
    line.j_low = static_cast<std::int32_t>(between(0, 16));
    line.j_up = static_cast<std::int32_t>(between(0, 16));
    line.lower_configuration = configurations[between(0, 3)];
    line.lower_term = terms[between(0, 4)];
    line.upper_configuration = configurations[between(0, 3)];
    line.upper_term = terms[between(0, 4)];
    line.rad = between(0, 9) == 0 ? 0 : static_cast<std::int32_t>(between(600, 950));
    line.stark = between(0, 9) == 0 ? 0 : static_cast<std::int32_t>(between(-700, -300));
    line.packed = between(0, 19) == 0;
    line.waals = line.packed ? static_cast<std::int32_t>(between(100'000, 900'999))
                             : (between(0, 9) == 0 ? 0 : static_cast<std::int32_t>(between(-800, -600)));
    line.lande_low = between(0, 9) == 0 ? 99'000 : static_cast<std::int32_t>(between(-500, 3000));
    line.lande_up = between(0, 9) == 0 ? 99'000 : static_cast<std::int32_t>(between(-500, 3000));
    line.gf_reference = references[between(0, 4)];
    lines.push_back(line);
  }
  return lines;
}

namespace extract_detail {

inline std::string fixed(std::int64_t value, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const std::int64_t magnitude = value < 0 ? -value : value;
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld.%0*lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / scale),
                decimals, static_cast<long long>(magnitude % scale));
  return text;
}

inline std::string real(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The refractive index of air at the vacuum wavelength (nm), by the IAU
// standard formula, written here again so that the program's is not its own check.
inline double refraction(double vacuum_nm) {
  const double s = 1.0e4 / (vacuum_nm * 10.0);
  return 1.0 + 0.0000834254 + 0.02406147 / (130.0 - s * s) + 0.00015998 / (38.9 - s * s);
}

// The vacuum wavelength whose air wavelength is `air_nm`, the formula inverted by iteration.
inline double air_to_vacuum_nm(double air_nm) {
  double vacuum = air_nm;
  for (int i = 0; i < 8; ++i) vacuum = air_nm * refraction(vacuum);
  return vacuum;
}

}  // namespace extract_detail

inline std::string write_extract(std::span<const SourceLine> lines, const ExtractStyle& style) {
  using namespace ewdeck::tools;
  using extract_detail::fixed;
  using extract_detail::real;
  const bool long_format = style.format == ExtractFormat::long_format;
  const bool stellar = style.kind == ExtractKind::stellar;
  const bool vacuum = style.medium == Medium::vacuum;
  const bool nm = style.wave_unit == WaveUnit::nm;
  const bool ev = style.energy_unit == EnergyUnit::ev;
  const auto quoted = [&](std::string_view text) {
    std::string field;
    field.reserve(text.size() + 2);
    if (style.quotes) field += '\'';
    field += text;
    if (style.quotes) field += '\'';
    return field;
  };
  std::string out;
  if (stellar) {
    out += " 3000.00000, 9000.00000, " + std::to_string(lines.size()) +
           ", 6413, 1.0 Wavelength region, lines "
           "selected, lines processed, Vmicro\n";
  } else if (style.request_block) {
    out += "# begin request\n# extract all\n# default configuration\n#\n";
    out += long_format ? "# long format\n" : "# short format\n";
    out += nm ? "# waveunit nm\n" : "# waveunit angstrom\n";
    out += ev ? "# energyunit eV\n" : "# energyunit cm-1\n";
    out += vacuum ? "# medium vacuum\n" : "# medium air\n";
    out += "# isotopic scaling on\n# 3000.0, 9000.0\n# end request\n";
  }
  const std::string wl_word = std::string(vacuum ? "WL_vac(" : "WL_air(") + (nm ? "nm)" : "A)");
  const std::string e_unit = ev ? "(eV)" : "(cm^-1)";
  const std::string species_word = stellar ? "Spec Ion" : "Elm Ion";
  if (long_format) {
    out += "                                                   Lande factors       Damping parameters\n";
    out += species_word + "  " + wl_word + "  log gf* E_low" + e_unit + " J lo  E_up" + e_unit +
           " J up  lower  upper   mean   Rad.  Stark   Waals" + (stellar ? "  depth" : "") + "\n";
  } else {
    out += "                                        Damping parameters    Lande\n";
    out += species_word + "  " + wl_word + "  Excit" + e_unit + (stellar ? " Vmic" : "") +
           " log gf*  Rad.  Stark  Waals  factor" + (stellar ? "  depth" : "") + "  References\n";
  }
  for (const SourceLine& line : lines) {
    std::string wl;
    if (vacuum) {
      const double v = extract_detail::air_to_vacuum_nm(static_cast<double>(line.wl) / 10000.0);
      wl = nm ? real(v, 6) : real(v * 10.0, 5);
    } else {
      wl = nm ? fixed(line.wl, 4) : fixed(line.wl, 3);
    }
    const auto energy = [&](std::int64_t per_cm) {
      return ev ? real(static_cast<double>(per_cm) / 1000.0 / per_cm_per_ev, 4) : fixed(per_cm, 3);
    };
    const std::string waals = line.packed ? fixed(line.waals, 3) : fixed(line.waals, 2) + "0";
    const std::string mean =
        fixed((line.lande_low == 99'000 || line.lande_up == 99'000) ? 99'000 : (line.lande_low + line.lande_up) / 2, 3);
    const std::string gf_reference = "   1 wl:CAL   2 gf:" + std::string(line.gf_reference) + "   3 VWB";
    std::string data = quoted(line.species.name) + ",  " + wl + ", ";
    if (long_format) {
      data += fixed(line.gflog, 3) + ", " + energy(line.e_low) + ", " + fixed(line.j_low * 5, 1) + ", " +
              energy(line.e_up) + ", " + fixed(line.j_up * 5, 1) + ", " + fixed(line.lande_low, 3) + ", " +
              fixed(line.lande_up, 3) + ", " + mean + ", " + fixed(line.rad, 2) + "0," + fixed(line.stark, 2) + "0, " +
              waals + (stellar ? ", 0.512," : "");
      out += data + "\n";
      out +=
          quoted("  LS                 " + std::string(line.lower_configuration) + " " + std::string(line.lower_term)) +
          "\n";
      out +=
          quoted("  LS                 " + std::string(line.upper_configuration) + " " + std::string(line.upper_term)) +
          "\n";
      out += quoted("_          " + std::string(line.species.name) + " 2016 " + gf_reference) + "\n";
    } else {
      data += energy(line.e_low) + ", " + (stellar ? "1.0, " : "") + fixed(line.gflog, 3) + ", " + fixed(line.rad, 2) +
              "0," + fixed(line.stark, 2) + "0, " + waals + ", " + mean + ", " + (stellar ? "0.512, " : "") +
              quoted(gf_reference);
      out += data + "\n";
    }
  }
  if (stellar) {
    out += quoted("model_T05750G40.atm") + ",\n";
    out += quoted("H :  0.92") + "," + quoted("He: -1.11") + ",\n";
    out += quoted("Li:-10.94") + "," + quoted("Be:-10.64") + ",\n";
    out += quoted("Es:-20.00") + "," + quoted("END") + "\n";
  }
  out += "* oscillator strengths were scaled by the solar isotopic ratios.\n References:\n";
  out += "  1. wavelengths as measured\n  2. log gf as computed\n  3. van der Waals constants\n";
  return out;
}

// The label a level of an extract's line has in the list: the last part of
// its configuration, a blank, its term; longer than the list's 10 columns
// until the record cuts it.
inline std::string list_label(std::string_view configuration, std::string_view term) {
  const std::size_t point = configuration.rfind('.');
  return std::string(configuration.substr(point == std::string_view::npos ? 0 : point + 1)) + ' ' + std::string(term);
}

}  // namespace test_support
