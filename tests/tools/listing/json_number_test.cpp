// A number field reaches JSON with its own digits, in JSON's grammar, or not
// at all (the writer then makes it a string).
#include "tools/listing/json_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace ewdeck::tools {
namespace {

struct NumberCase {
  std::string_view field;
  std::optional<std::string_view> json;  // nullopt: not a number
};

constexpr NumberCase number_cases[] = {
    // Already JSON: unchanged, digit for digit.
    {"438.3545", "438.3545"},
    {"-1.220", "-1.220"},
    {"0", "0"},
    {"-0.0", "-0.0"},
    {"12", "12"},
    {"6.02e23", "6.02e23"},
    {"1E-05", "1e-05"},
    {"1e+5", "1e+5"},
    // What JSON's grammar refuses, written as the same value.
    {"+3", "3"},
    {".5", "0.5"},
    {"-.5", "-0.5"},
    {"1.", "1.0"},
    {"1.e5", "1.0e5"},
    {"007", "7"},
    {"-007.50", "-7.50"},
    {"00", "0"},
    {"1.5D3", "1.5e3"},
    {"2q-4", "2e-4"},
    {"1.5+3", "1.5e+3"},
    {"1.5-03", "1.5e-03"},
    // Not numbers.
    {"", std::nullopt},
    {".", std::nullopt},
    {"-", std::nullopt},
    {"+.", std::nullopt},
    {"1.2.3", std::nullopt},
    {"1 5", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"e5", std::nullopt},
    {"1e5x", std::nullopt},
    {"1x", std::nullopt},
    {"1ee5", std::nullopt},
    {"NaN", std::nullopt},
    {"Inf", std::nullopt},
    {"--1", std::nullopt},
    {"0x1A", std::nullopt},
};

TEST(JsonNumber, FieldsAsJsonNumbers) {
  for (const NumberCase& c : number_cases) {
    std::string out = "[";
    const bool number = append_json_number(out, c.field);
    EXPECT_EQ(number, c.json.has_value()) << c.field;
    if (c.json) {
      EXPECT_EQ(out, "[" + std::string(*c.json)) << c.field;
    } else {
      EXPECT_EQ(out, "[") << "nothing appended for " << c.field;
    }
  }
}

}  // namespace
}  // namespace ewdeck::tools
