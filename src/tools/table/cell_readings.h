// What the cells every star of a wide table shares read as, kept from one
// star's row to the next.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/species/species_code.h"

namespace ewdeck::tools {

// Every star of a wide table reads the same wavelength, tolerance and species
// in a row; reading each as a session reads an answer costs more than
// anything else of a star's row. The readings of the last cells are kept, so
// the stars after the first take them instead of reading them again. What is
// kept is exactly what reading the cell gives: the cache decides nothing.
class CellReadings {
 public:
  struct Value {
    std::string text;  // the answer the session is given (a tenth of it when converted)
    std::optional<float> value;
  };
  // `written` read as answer_value reads it, after tenth_of when `converted`.
  const Value& value(std::string_view written, bool converted);

  struct Species {
    SpeciesReading reading;
    std::string code_text;      // of reading.code, when there is one
    std::optional<float> code;  // code_text read as answer_value reads it
  };
  // `written` read by read_species in `convention`, its code's text and value.
  const Species& species(std::string_view written, SpeciesConvention convention);

 private:
  struct KeptValue {
    std::string written;
    bool converted = false;
    Value value;
  };
  // A wavelength and a tolerance: the two cells of a row read this way.
  std::array<std::optional<KeptValue>, 2> values_;
  std::size_t next_value_ = 0;
  struct KeptSpecies {
    std::string written;
    SpeciesConvention convention;
    Species species;
  };
  std::optional<KeptSpecies> species_;
};

}  // namespace ewdeck::tools
