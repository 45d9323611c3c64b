// A measured line as a table's row gives it, from the texts of its columns.
#pragma once

#include <string>
#include <utility>

#include "tools/table/measured_line.h"

namespace test_support {

// Wavelength, tolerance and species code: the numbers a session reads from
// the texts, and the texts as a listing shows them.
inline ewdeck::tools::MeasuredLine measured(std::string wavelength, std::string tolerance, std::string code) {
  ewdeck::tools::MeasuredLine line;
  line.WLOBS = ewdeck::tools::answer_value(wavelength).value();
  line.WLTOL = ewdeck::tools::answer_value(tolerance).value();
  line.CODE1 = ewdeck::tools::answer_value(code).value();
  line.columns[0] = std::move(wavelength);
  line.columns[1] = std::move(tolerance);
  line.columns[3] = std::move(code);
  return line;
}

// The same from columns cut out of a list's records, blanks around them.
inline ewdeck::tools::MeasuredLine measured_trimmed(std::string wavelength, std::string tolerance, std::string code) {
  const auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  return measured(trimmed(std::move(wavelength)), trimmed(std::move(tolerance)), trimmed(std::move(code)));
}

}  // namespace test_support
