// The fields of a fixed10 table row, made with the C library's formatting so
// that the tests never lay a row out with the code under test. Header only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// Each field right-aligned in its 10 columns, nothing between them and no
// line end: wavelength, species, ep, log gf, damping, D0, ew.
inline std::string fixed10_fields(const std::vector<std::string>& fields) {
  std::string row;
  for (const std::string& field : fields) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%10s", field.c_str());
    row += cell;
  }
  return row;
}

}  // namespace test_support
