// `ewdeck convert` as a user runs it, in a fresh directory: every kind of
// extract becomes, byte for byte, the records its lines were written from;
// the list is put in place whole or not at all; what cannot be read is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/faults.h"
#include "e2e/support/session.h"
#include "e2e/support/subcommand_run.h"
#include "support/extract_writer.h"

namespace e2e {
namespace {

using ewdeck::tools::EnergyUnit;
using ewdeck::tools::ExtractFormat;
using ewdeck::tools::ExtractKind;
using ewdeck::tools::Medium;
using ewdeck::tools::WaveUnit;
using test_support::ExtractStyle;
using test_support::SourceLine;

// Takes only what follows the subcommand's name. The list goes to standard output unless the
// arguments hold -o or --output.
RunResult convert(const Session& s, const std::vector<std::string>& arguments) {
  return run_tool(s, "convert", arguments);
}

// The energy the list holds for a level the extract gives in `unit`: exact in
// cm^-1, or the eV text the writer wrote, converted, in single precision.
double listed_energy(std::int64_t per_cm_thousandths, EnergyUnit unit) {
  // The level is held in thousandths of cm^-1, so 25103199 stands for 25103.199.
  if (unit == EnergyUnit::per_cm) return static_cast<double>(per_cm_thousandths) / 1000.0;
  // The eV text is rounded, so the exact level cannot be had back from it. The expected value has
  // to go through the same text: 3.1124 eV, for instance, is listed as 25103.199.
  const std::string ev = test_support::extract_detail::real(
      static_cast<double>(per_cm_thousandths) / 1000.0 / ewdeck::tools::per_cm_per_ev, 4);
  // The product is formed in double and narrowed once at the end; narrowing the factors first
  // could change the last digit listed.
  return static_cast<float>(std::strtod(ev.c_str(), nullptr) * ewdeck::tools::per_cm_per_ev);
}

// The record a line becomes, made by the tests' own record builder.
std::string expected_record(const SourceLine& line, const ExtractStyle& style) {
  // In the short format the upper level, both J values, the labels and the Lande factors are left
  // at the defaults of LineListEntry. The style's wavelength unit and medium are not consulted at
  // all: the list has one scale, so the same source line must give the same wavelength from each
  // of them.
  const bool long_format = style.format == ExtractFormat::long_format;
  LineListEntry e;
  // The wavelength is held in ten-thousandths of the list's unit: 4383545 becomes 438.3545.
  e.wl = static_cast<float>(static_cast<double>(line.wl) / 10000.0);
  e.gflog = line.gflog / 1000.0;
  // 2601 hundredths become the code 26.01.
  e.code = line.species.hundredths / 100.0;
  e.e = static_cast<float>(listed_energy(line.e_low, style.energy_unit));
  if (long_format) {
    // J is held doubled so that half-integers stay whole: 5 becomes 2.5.
    e.xj = line.j_low / 2.0;
    e.label = test_support::list_label(line.lower_configuration, line.lower_term);
    e.ep = static_cast<float>(listed_energy(line.e_up, style.energy_unit));
    e.xjp = line.j_up / 2.0;
    e.labelp = test_support::list_label(line.upper_configuration, line.upper_term);
    // 99'000 marks a factor with no value and is listed as 0; other values pass unchanged.
    e.lande = line.lande_low == 99'000 ? 0 : line.lande_low;
    e.landeg = line.lande_up == 99'000 ? 0 : line.lande_up;
  }
  e.gammar = line.rad / 100.0;
  e.gammas = line.stark / 100.0;
  // A packed value has no place in the list, so the record carries 0.00, as the program's warning
  // says.
  e.gammaw = line.packed ? 0.0 : line.waals / 100.0;
  e.ref = std::string(line.gf_reference);
  return line_list_record(e);
}

// The flag is first cleared on all the lines and then set on the second, so exactly one warning is
// due, at a known place. The value is fixed because the warning quotes it, as 281.251.
std::vector<SourceLine> three_lines() {
  std::vector<SourceLine> lines = test_support::random_source_lines(4, 3);
  for (SourceLine& line : lines) line.packed = false;
  lines[1].packed = true;
  lines[1].waals = 281'251;
  return lines;
}

struct Kind {
  ExtractStyle style;
  std::string summary;  // what the summary says of it
};

TEST(Convert, EveryKindOfExtractBecomesItsRecordsByteForByte) {
  // The four cover both formats with both kinds of extract, and each wavelength unit, medium and
  // energy unit comes up twice. The counts of skipped lines follow the kind: an extract of all has
  // comments, a stellar one has a model line and abundances.
  const Kind kinds[] = {
      {{ExtractFormat::short_format, ExtractKind::all, WaveUnit::angstrom, Medium::vacuum, EnergyUnit::ev, true, true},
       "short format, extract all, Angstrom in vacuum, eV: 3 records, 1 packed van der Waals value written as none; "
       "skipped 11 comments, 2 header lines, 1 note, 4 reference lines"},
      {{ExtractFormat::short_format, ExtractKind::stellar, WaveUnit::angstrom, Medium::air, EnergyUnit::ev, false,
        false},
       "short format, extract stellar, Angstrom in air, eV: 3 records, 1 packed van der Waals value written as none; "
       "skipped 3 header lines, 1 model line, 3 abundance lines, 1 note, 4 reference lines"},
      {{ExtractFormat::long_format, ExtractKind::all, WaveUnit::nm, Medium::air, EnergyUnit::per_cm, true, true},
       "long format, extract all, nm in air, cm^-1: 3 records, 1 packed van der Waals value written as none; "
       "skipped 11 comments, 2 header lines, 1 note, 4 reference lines"},
      {{ExtractFormat::long_format, ExtractKind::stellar, WaveUnit::nm, Medium::vacuum, EnergyUnit::per_cm, true,
        false},
       "long format, extract stellar, nm in vacuum, cm^-1: 3 records, 1 packed van der Waals value written as none; "
       "skipped 3 header lines, 1 model line, 3 abundance lines, 1 note, 4 reference lines"},
  };
  const std::vector<SourceLine> lines = three_lines();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.summary);
    Session s;
    const std::string path = s.dir.put("extract.txt", test_support::write_extract(lines, kind.style));
    // The second line carries the packed value: the line after the first data line, or four after it.
    const std::string text = s.get("extract.txt");
    // Finds the start of the line that holds the first comma with two spaces after it, taken to be
    // the first data line. Were there no newline before it, npos + 1 would wrap to 0, the start of
    // the text.
    const std::size_t first_data = text.rfind('\n', text.find(",  ")) + 1;
    const std::size_t data_line = 1 +
                                  static_cast<std::size_t>(std::count(
                                      text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first_data), '\n')) +
                                  (kind.style.format == ExtractFormat::long_format ? 4 : 1);
    const RunResult r = convert(s, {"extract.txt"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The records are joined in the order of the source lines. The program lists by wavelength, so
    // the comparison needs those lines to be in ascending order already.
    std::string expected;
    for (const SourceLine& line : lines) expected += expected_record(line, kind.style) + '\n';
    EXPECT_EQ(r.out, expected);
    // Standard error is compared whole: the warning, the summary, then the closing count. In the
    // literal, \newdeck is a newline followed by ewdeck.
    EXPECT_EQ(r.err, path + ":" + std::to_string(data_line) +
                         ": warning: van der Waals value '281.251' is the packed cross-section and velocity "
                         "exponent, which the list cannot hold: written as no value (0.00)\n" +
                         path + ": " + kind.summary + "\newdeck convert: 3 records written\n");
    EXPECT_EQ(s.names(), (std::set<std::string>{"extract.txt"}));
  }
}

TEST(Convert, OneLineInVacuumAndInAirIsOneRecordAndCheckReadsTheListClean) {
  Session s;
  s.put("vacuum.txt",
        "Elm Ion       WL_vac(A) Excit(eV) log gf*   Rad.  Stark    Waals factor   References\n"
        "'Ti 1',      5000.12350,   3.1124, -0.760,  7.970,-5.260,  -7.540,  0.780,'  15 wl:K16  15 gf:K16'\n"
        "'Fe 2',      4925.66000,   2.8910, -1.320,  8.490,-6.530,  -7.880, 99.000,'   7 gf:G2'\n");
  s.put("air.txt",
        "Elm Ion       WL_air(A) Excit(eV) log gf*   Rad.  Stark    Waals factor   References\n"
        "'Ti 1',      4998.72899,   3.1124, -0.760,  7.970,-5.260,  -7.540,  0.780,'  15 wl:K16  15 gf:K16'\n");
  const RunResult r = convert(s, {"-o", "lines.dat", "vacuum.txt", "air.txt"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, s.path("vacuum.txt") +
                       ": short format, extract all, Angstrom in vacuum, eV: 2 records; skipped 1 header line\n" +
                       s.path("air.txt") +
                       ": short format, extract all, Angstrom in air, eV: 1 record; skipped 1 header line\n"
                       "ewdeck convert: 3 records written to lines.dat\n");
  const std::string list = s.get("lines.dat");
  // A record is 166 columns and a newline, 167 bytes, so the second starts at 167 and the third at
  // 334.
  ASSERT_EQ(list.size(), 3 * 167U);
  // The same line twice, then Fe II, in wavelength order, the extracts' order kept.
  EXPECT_EQ(list.substr(0, 24), "   492.4285 -1.320 26.01");
  EXPECT_EQ(list.substr(167, 36), "   499.8729 -0.760 22.00   25103.199");
  // The newlines are left out of the comparison. The record from the vacuum extract and the one
  // from the air extract must agree in every column, not just in wavelength.
  EXPECT_EQ(list.substr(167, 166), list.substr(334, 166));
  EXPECT_EQ(s.names(), (std::set<std::string>{"air.txt", "lines.dat", "vacuum.txt"}));

  // One extract's list, without the doubled line, reads clean.
  ASSERT_EQ(convert(s, {"-o", "one.dat", "vacuum.txt"}).exit_status, 0);
  const RunResult checked = run_tool(s, {"check", "one.dat"});
  EXPECT_EQ(checked.exit_status, 0);
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(checked.out,
            s.path("one.dat") + ": 2 records, 0 unreadable, 0 warnings; no search stops on an unreadable record\n");
}

TEST(Convert, AnExistingListIsNeverReplaced) {
  Session s;
  s.put("extract.txt", test_support::write_extract(three_lines(), ExtractStyle{}));
  s.put("lines.dat", "mine\n");
  // Here the option stands after the extract and in its long form; the refusal is the same number,
  // 10, in the message and in the exit status.
  const RunResult r = convert(s, {"extract.txt", "--output", "lines.dat"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 10);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ewdeck: File exists\newdeck: severe (10): cannot overwrite existing file, unit 12, file " +
                       s.path("lines.dat") + "\n");
  EXPECT_EQ(s.get("lines.dat"), "mine\n");
  EXPECT_EQ(s.names(), (std::set<std::string>{"extract.txt", "lines.dat"}));
}

TEST(Convert, AnExtractWhoseUnitsCannotBeReadWritesNothing) {
  Session s;
  s.put("good.txt", test_support::write_extract(three_lines(), ExtractStyle{}));
  s.put("bare.txt", "'Fe 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'  2 gf:GFA'\n");
  s.put("unitless.txt", "Elm Ion WL Excit log gf*\n'Fe 1', 4383.545, 1.485, 0.200, 7.870,-5.820, -7.820, 1.220,'x'\n");
  // The second run has no -o, so its list would go to standard output. An empty output there shows
  // that no record is written before all the extracts have been looked at.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-o", "lines.dat", "good.txt", "bare.txt", "unitless.txt"},
        std::vector<std::string>{"good.txt", "bare.txt", "unitless.txt"}}) {
    const RunResult r = convert(s, arguments);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "");
    const std::string good_summary = s.path("good.txt") + ": short format, extract all, Angstrom in air, eV: 3 records";
    // The summary is sought by the path followed by a colon and a space, which passes over the
    // warning for the packed value, where a line number follows the colon. Only its beginning is
    // compared, since the packed count and the skipped lines come after it.
    EXPECT_EQ(r.err.substr(r.err.find(s.path("good.txt") + ": ")).substr(0, good_summary.size()), good_summary);
    // One search for the joined text also fixes the order: the two errors as the extracts were
    // given, with nothing between them and the closing line.
    EXPECT_NE(r.err.find(s.path("bare.txt") +
                         ":1: error: a line of data before the column header: the units cannot be read\n" +
                         s.path("unitless.txt") +
                         ":1: error: the wavelength's unit or medium cannot be read\n"
                         "ewdeck convert: nothing written: an extract cannot be taken\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(s.names(), (std::set<std::string>{"bare.txt", "good.txt", "unitless.txt"}));
  }
}

TEST(Convert, ALineThatCannotBeReadIsNamedAndTheOthersWritten) {
  Session s;
  s.put("extract.txt",
        "Elm Ion       WL_air(A) Excit(eV) log gf*   Rad.  Stark    Waals factor   References\n"
        "'Fe 1',      4383.54470,   1.4849,  0.200,  7.870,-5.820,  -7.820,  1.220,'   2 gf:GFA'\n"
        "'H2O 1',     4384.00000,   0.1000, -3.000,  0.000, 0.000,   0.000,  0.000,'   3 gf:HIT'\n"
        "'Fe 1',      4385.0o000,   1.4849,  0.200,  7.870,-5.820,  -7.820,  1.220,'   2 gf:GFA'\n"
        "this is no extract line\n"
        "'Fe 2',      4924.30500,   2.8910, -1.320,  8.490,-6.530,  -7.880, 99.000,'   7 gf:G2'\n");
  const RunResult r = convert(s, {"extract.txt", "-o", "lines.dat"});
  ASSERT_TRUE(r.exited);
  // Status 1 says that some lines were left out, although the list was written; an extract whose
  // units cannot be read gives 3 and no list.
  EXPECT_EQ(r.exit_status, 1);
  const std::string path = s.path("extract.txt");
  EXPECT_EQ(r.err, path +
                       ":3: error: species 'H2O 1': the molecule's code does not fit the list's code field "
                       "(at most 999)\n" +
                       path + ":4: error: wavelength '4385.0o000': not a number\n" + path +
                       ":5: error: not a line of a line-database extract: 'this is no extract line'\n" + path +
                       ": short format, extract all, Angstrom in air, eV: 2 records, 3 lines not read; skipped 1 "
                       "header line\newdeck convert: 2 records written to lines.dat\n");
  const std::string list = s.get("lines.dat");
  ASSERT_EQ(list.size(), 2 * 167U);
  // 4383.54470 Angstrom is 438.354470 nm, rounded to the four decimals of the list.
  EXPECT_EQ(list.substr(0, 11), "   438.3545");
  EXPECT_EQ(list.substr(167, 11), "   492.4305");
}

TEST(Convert, AFailedWriteOrLinkOrASignalLeavesNoFile) {
  struct Case {
    std::string_view name;
    Fault fault;
    int status;  // or the signal
    bool by_signal;
  };
  Session s;
  // 9000 records of 167 bytes make about 1.5 million bytes, so the list takes more than one write
  // and the cases that strike the second have something to strike.
  s.put("extract.txt", test_support::write_extract(test_support::random_source_lines(9, 9000), ExtractStyle{}));
  // The list is written under a temporary name and then linked to its own. A link fails when the
  // name is already taken, which is how an existing list stays whole; EEXIST therefore gives the
  // same status, 10, as in the test of an existing list.
  const Case cases[] = {
      {"the first write", Fault{"write", s.path(".lines.dat.convert-*"), 1, ENOSPC}, 38, false},
      {"a later write", Fault{"write", s.path(".lines.dat.convert-*"), 2, EIO}, 38, false},
      {"the link into place", Fault{"link", s.path("lines.dat"), 1, EEXIST}, 10, false},
      {"the link refused", Fault{"link", s.path("lines.dat"), 1, EACCES}, 9, false},
      {"a signal in a write", Fault{"write", s.path(".lines.dat.convert-*"), 2, 0, 0, SIGTERM}, SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.env = s.env;
    // The fault goes into this run's copy of the environment, so the next case starts without it.
    inject(options.env, c.fault);
    options.arguments = {"convert", "-o", "lines.dat", "extract.txt"};
    options.input = ConsoleInput::dev_null;
    const RunResult r = s.run(options);
    // The program must still end by the signal itself, not by an exit status, and yet have removed
    // its temporary file.
    if (c.by_signal) {
      EXPECT_FALSE(r.exited);
      EXPECT_EQ(r.signal, c.status);
    } else {
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.exit_status, c.status) << r.err;
      // The report names the list the user asked for, not the temporary file on which the write
      // failed.
      EXPECT_NE(r.err.find("unit 12, file " + s.path("lines.dat")), std::string::npos) << r.err;
    }
    // All the cases share one directory, so a file left by one would also spoil the next.
    EXPECT_EQ(s.names(), std::set<std::string>{"extract.txt"});
  }
}

TEST(Convert, AMissingExtractIsTheSessionsError29AndLeavesNoList) {
  Session s;
  const RunResult r = convert(s, {"-o", "lines.dat", "missing.txt"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 29);
  EXPECT_NE(r.err.find("severe (29)"), std::string::npos) << r.err;
  // The extract is reported as unit 11 and the list as unit 12, so the number tells which of the
  // two failed.
  EXPECT_NE(r.err.find("unit 11, file " + s.path("missing.txt")), std::string::npos) << r.err;
  EXPECT_EQ(s.names(), std::set<std::string>{});
}

TEST(Convert, WithoutAnExtractIsAUsageError) {
  Session s;
  // lines.dat is taken as the value of -o and so does not count as an extract.
  const RunResult r = convert(s, {"-o", "lines.dat"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "ewdeck: convert takes at least one EXTRACT; usage: ewdeck convert [-o LIST] EXTRACT...\n");
  EXPECT_EQ(s.names(), std::set<std::string>{});
}

}  // namespace
}  // namespace e2e
