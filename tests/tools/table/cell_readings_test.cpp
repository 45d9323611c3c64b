#include "tools/table/cell_readings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/table/line_table.h"
#include "tools/table/measured_line.h"

namespace ewdeck::tools {
namespace {

std::string shown(const std::optional<float>& value) {
  return value ? std::to_string(std::bit_cast<std::uint32_t>(*value)) : "none";
}

struct ValueCase {
  std::string written;
  bool converted;
};

// Cells in the order a wide table's stars read them: each row's wavelength
// and tolerance, star after star, then the next row; a cell read again after
// others, and cells that differ only in being converted.
TEST(CellReadings, ValuesAreWhatReadingTheCellGives) {
  const std::vector<ValueCase> cells{
      {"4383.55", false}, {"0.05", false},   {"4383.55", false}, {"0.05", false},  {"4404.75", false},
      {"0.05", false},    {"4404.75", true}, {"0.05", true},     {"x", false},     {"4404.75", false},
      {"1e3", false},     {"", false},       {"4383.55", false}, {"0.050", false}, {"0.05", false},
  };
  CellReadings readings;
  for (const ValueCase& cell : cells) {
    SCOPED_TRACE(cell.written + (cell.converted ? " converted" : ""));
    const std::string text = cell.converted ? tenth_of(cell.written) : cell.written;
    const CellReadings::Value& reading = readings.value(cell.written, cell.converted);
    EXPECT_EQ(reading.text, text);
    EXPECT_EQ(shown(reading.value), shown(answer_value(text)));
  }
}

TEST(CellReadings, SpeciesAreWhatReadingTheCellGives) {
  struct SpeciesCase {
    std::string written;
    SpeciesConvention convention;
  };
  // The same text in two conventions reads as two species.
  const std::vector<SpeciesCase> cells{
      {"Fe I", SpeciesConvention::name_or_z_ion}, {"Fe I", SpeciesConvention::name_or_z_ion},
      {"26.1", SpeciesConvention::name_or_z_ion}, {"26.1", SpeciesConvention::list_code},
      {"26.1", SpeciesConvention::name_or_z_ion}, {"Xx 9", SpeciesConvention::name},
      {"Fe I", SpeciesConvention::name_or_z_ion}, {"12.0", SpeciesConvention::z_ion},
  };
  CellReadings readings;
  for (const SpeciesCase& cell : cells) {
    SCOPED_TRACE(cell.written);
    const SpeciesReading direct = read_species(cell.written, cell.convention);
    const CellReadings::Species& reading = readings.species(cell.written, cell.convention);
    ASSERT_EQ(reading.reading.code.has_value(), direct.code.has_value());
    EXPECT_EQ(reading.reading.reason, direct.reason);
    if (!direct.code) continue;
    EXPECT_EQ(reading.code_text, code_text(*direct.code));
    EXPECT_EQ(shown(reading.code), shown(answer_value(code_text(*direct.code))));
  }
}

}  // namespace
}  // namespace ewdeck::tools
