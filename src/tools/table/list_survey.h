// A second read of the line list for the rows no record matches, to say
// why: the list's wavelength range and the nearest records of each row's code.
#pragma once

#include <cstdint>
#include <vector>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

// What the list holds near the rows no record matches, to say why: its
// wavelength range and, per row, the nearest records of the row's code.
struct NearestOfCode {
  std::int64_t below = 0;  // the nearest at or below the row's wavelength, 0: none
  float below_wl = 0.0F;
  std::int64_t above = 0;  // the nearest above it, 0: none
  float above_wl = 0.0F;
};
struct ListSurvey {
  std::int64_t readable = 0;  // the readable records read
  float lowest = 0.0F;        // their wavelength range (readable != 0)
  float highest = 0.0F;
  std::vector<NearestOfCode> rows;  // for each row asked, in order
};

// Reads the open list from `start` again, one record after another, as far
// as a search reads, for the rows given: asked only when some row is not
// found, so that a build whose rows are all found reads the list once.
ListSurvey survey_list(textio::Units& units, textio::UnitMark start, const std::vector<const MeasuredLine*>& rows,
                       const textio::ScanOptions& options = {});

}  // namespace ewdeck::tools
