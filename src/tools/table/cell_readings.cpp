/*
 * Looks a cell up among the readings kept and reads it only on a miss. A kept reading is reused
 * only when both the written text and the way of reading it match. The references returned point
 * into the cache, so a later miss may overwrite what they refer to.
 */
#include "tools/table/cell_readings.h"

#include "tools/table/line_table.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {

const CellReadings::Value& CellReadings::value(std::string_view written, bool converted) {
  for (const std::optional<KeptValue>& kept : values_) {
    if (kept && kept->converted == converted && kept->written == written) return kept->value;
  }
  // The two entries are replaced in turn, the older one first.
  std::optional<KeptValue>& kept = values_[next_value_];
  next_value_ = (next_value_ + 1) % values_.size();
  KeptValue reading;
  reading.written = std::string(written);
  reading.converted = converted;
  reading.value.text = converted ? tenth_of(written) : std::string(written);
  reading.value.value = answer_value(reading.value.text);
  kept = std::move(reading);
  return kept->value;
}

const CellReadings::Species& CellReadings::species(std::string_view written, SpeciesConvention convention) {
  if (species_ && species_->convention == convention && species_->written == written) return species_->species;
  KeptSpecies reading{std::string(written), convention, {}};
  reading.species.reading = read_species(written, convention);
  if (reading.species.reading.code) {
    reading.species.code_text = code_text(*reading.species.reading.code);
    reading.species.code = answer_value(reading.species.code_text);
  }
  // Stored only when complete, so a reading that throws leaves the former one in place.
  species_ = std::move(reading);
  return species_->species;
}

}  // namespace ewdeck::tools
