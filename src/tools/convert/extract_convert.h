// `ewdeck convert`: line-database extracts to one line list, in wavelength
// order, on standard output or in a new file put in place whole.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "textio/units.h"

namespace ewdeck::tools {

// The units an extract is read on and the list is written on, as reports name them.
inline constexpr int extract_unit = 11;
inline constexpr int converted_list_unit = 12;

struct ConvertRequest {
  std::vector<std::string> extracts;
  std::optional<std::string> output;  // none: standard output
};

// Reads every extract, names on `diagnostics` each line it cannot read and
// sums up each extract, then writes the list: to `out`, or to a temporary
// beside the output that is linked into place only when complete, so that an
// existing file is never replaced (error 10) and a failed run leaves none.
// Nothing is written when an extract cannot be taken (status 3). Status 1
// when a line could not be read (the others are written), else 0.
int convert_extracts(textio::Units& units, const ConvertRequest& request, std::ostream& out, std::ostream& diagnostics);

}  // namespace ewdeck::tools
