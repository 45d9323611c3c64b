// What a deck holds, read back record by record: its sections, its line
// blocks with every value as the analysis program reads it, how it ends, and
// what was found wrong or suspect on the way. Plain data, filled by the
// reader (deck_reader.h) and the checks (deck_warnings.h), read by the
// listing, the table and the plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/line_list/diagnostics.h"

namespace ewdeck::tools {

// One diagnostic: the record, from 1, and the columns of a field (0 when the
// record as a whole is meant).
struct DeckNote {
  std::uint64_t record = 0;
  std::size_t first_column = 0;
  std::size_t last_column = 0;
  Severity severity = Severity::error;
  std::string message;
};

enum class DeckSectionKind { vtur, prof, aver, curv };

struct DeckSection {
  DeckSectionKind kind = DeckSectionKind::vtur;
  std::uint64_t record = 0;
  // VTUR: the velocities; CURV: NABLOG, FMINLOG, DABLOG; as the deck writes them, trimmed.
  std::vector<std::string> values;
  bool replayed = false;  // the 4-character AVER a replay copies
};

// One line block, every number as decoded from the record it stands in.
struct DeckLine {
  std::uint64_t record = 0;  // the header's
  std::size_t section = 0;   // index into DeckContents::sections, or no_section
  float EW = 0;
  float WLOBS = 0;
  float WL = 0;
  float GFLOG = 0;
  float XJ = 0;
  float E = 0;
  float XJP = 0;
  float EP = 0;
  float CODE = 0;
  std::int32_t NELION = 0;
  // The fields' texts, trimmed, as the table and the listings show them.
  std::string ew_text;
  std::string wlobs_text;
  std::string wl_text;
  std::string gflog_text;
  std::string code_text;
  std::string star;     // the header's 56 columns, trailing blanks dropped
  std::string records;  // header, record A and record B, for telling repeats
};

inline constexpr std::size_t no_section = static_cast<std::size_t>(-1);

struct DeckContents {
  std::string path;  // as messages show it
  std::uint64_t records = 0;
  std::vector<DeckSection> sections;
  std::vector<DeckLine> lines;  // complete blocks only
  bool ended = false;           // END and STOP, or the model's trailer, were read whole
  bool has_model = false;
  std::uint64_t end_record = 0;  // the END card's, once read
  std::vector<DeckNote> notes;   // in record order once the checks are done

  bool has_errors() const {
    for (const DeckNote& note : notes) {
      if (note.severity == Severity::error) return true;
    }
    return false;
  }
};

}  // namespace ewdeck::tools
