// A line-database extract read into records of the line list. Extracts come in
// a short and a long format, as "extract all" or "extract stellar"; their
// units and medium are read from the file itself (the "# begin request" block
// and the column header's words), never guessed. Every line of the extract is
// either part of a record, a line of a kind that holds no line (comments,
// headers, the model and abundances of a stellar extract, the notes and the
// references), or named as an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/convert/record_packing.h"
#include "tools/line_list/diagnostics.h"

namespace ewdeck::tools {

enum class ExtractFormat { short_format, long_format };
enum class ExtractKind { all, stellar };
enum class WaveUnit { angstrom, nm };
enum class Medium { air, vacuum };
enum class EnergyUnit { ev, per_cm };

// What the extract's header says, and where its data begin.
struct ExtractHeader {
  ExtractFormat format = ExtractFormat::short_format;
  ExtractKind kind = ExtractKind::all;
  WaveUnit wave_unit = WaveUnit::angstrom;
  Medium medium = Medium::air;
  EnergyUnit energy_unit = EnergyUnit::ev;
  bool vmic = false;                // a microturbulence column (short stellar)
  bool depth = false;               // a central depth column (stellar)
  std::size_t first_data_line = 0;  // the index of the line after the column header
};

// The kinds of line that hold no spectral line, as the summary counts them.
enum class SkippedKind : std::uint8_t { comment, header, blank, model, abundance, note, reference };
inline constexpr std::size_t skipped_kinds = 7;

struct ExtractDiagnostic {
  std::uint64_t line = 0;  // from 1
  Severity severity = Severity::error;
  std::string message;
};

struct ExtractReading {
  std::optional<ExtractHeader> header;  // none: the extract cannot be taken, for `refusal`
  std::string refusal;
  std::uint64_t refusal_line = 0;  // 0: the file as a whole
  // The records in the extract's order, each as `packing` holds it, and the
  // line each was read from.
  RecordPacking packing;
  std::string records;
  std::vector<std::uint64_t> record_lines;
  std::vector<ExtractDiagnostic> diagnostics;  // in line order
  std::array<std::uint64_t, skipped_kinds> skipped{};
  std::uint64_t errors = 0;        // lines that could not be read
  std::uint64_t packed_waals = 0;  // van der Waals values in the packed form, written as none

  std::size_t record_count() const noexcept;
  // The i-th record, its 166 characters.
  std::string record(std::size_t i) const;
};

// Extracts of at least this many lines are converted in pieces on the scan
// workers; smaller ones, on the calling thread.
inline constexpr std::size_t parallel_extract_lines = 20'000;

// Reads a whole extract. `threads` is how many pieces a large one is cut into
// at most (1: all on the calling thread); the result does not depend on it.
ExtractReading read_extract(std::string_view text, std::size_t threads = 1);
// The same, the text already split into its lines (each without its line end).
ExtractReading read_extract_lines(std::span<const std::string_view> lines, std::size_t threads = 1);

// What the header says, as the summary says it: "short format, extract all,
// Angstrom in vacuum, eV".
std::string header_summary(const ExtractHeader& header);

// The vacuum wavelength in air (nm), by the IAU standard formula (Morton 2000
// after Birch and Downs); unchanged at 200 nm and below, where extracts keep
// vacuum wavelengths.
double vacuum_to_air_nm(double vacuum_nm) noexcept;

// One electronvolt in cm^-1 (CODATA 2018).
inline constexpr double per_cm_per_ev = 8065.543937;

}  // namespace ewdeck::tools
