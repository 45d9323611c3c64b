// Passing over the records of a list whose wavelength no row of a table can
// match, from the wavelength's characters, without converting them.
//
// A plain wavelength field written as most lists write it (F11.4: blanks,
// then digits, the point in column 7, a digit after it) holds a number whose
// first eight characters give it to within a tenth: with I the digits before
// the point and d the first one after it, the value lies in [I + d/10,
// I + (d+1)/10). Those eight characters are read as one word. A record whose
// interval, widened past any rounding to single precision, meets no row's
// window cannot match any row; every other record (another layout, a sign,
// a blank between digits, a short record) is left to the exact test.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "tools/measured_table.h"

namespace ewdeck::tools {

class WavelengthPrefilter {
 public:
  explicit WavelengthPrefilter(const std::vector<MeasuredLine>& rows);

  // For a record the layout check proved plain: true only when no row can
  // match its wavelength. Reads the record's first eight characters.
  bool cannot_match(std::string_view record) const noexcept;

 private:
  std::vector<std::pair<double, double>> reach_;  // merged windows, in order
  bool every_wavelength_ = false;                 // a row of infinite wavelength or tolerance
};

}  // namespace ewdeck::tools
