// A number field reaches JSON with its own digits, in JSON's grammar, or not
// at all (the writer then makes it a string).
#include "tools/listing/json_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <regex>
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

// The field as the C library reads a decimal number, when it reads the
// whole of it (the exponent letter D taken as e).
std::optional<double> c_library_value(std::string text) {
  for (char& c : text) {
    if (c == 'D') c = 'e';
  }
  // Hexadecimal is the C library's alone.
  if (text.empty() || text.front() == ' ' || text.find('x') != std::string::npos) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// Every field of up to five characters from digits, a point, signs, the
// exponent letters and a stranger: what is written is JSON's grammar and
// the field's value, and every field the C library reads whole is a number.
TEST(JsonNumber, EveryShortFieldIsWrittenAsItsValueInJsonsGrammar) {
  const std::regex json_number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
  constexpr std::string_view alphabet = "01.+-eDx";
  std::size_t numbers = 0;
  for (std::size_t length = 1; length <= 5; ++length) {
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < length; ++i) combinations *= alphabet.size();
    for (std::size_t n = 0; n < combinations; ++n) {
      std::string field;
      for (std::size_t i = 0, rest = n; i < length; ++i, rest /= alphabet.size()) {
        field += alphabet[rest % alphabet.size()];
      }
      std::string out;
      const bool number = append_json_number(out, field);
      const std::optional<double> value = c_library_value(field);
      if (value) {
        ASSERT_TRUE(number) << field;
      }
      if (!number) continue;
      ++numbers;
      ASSERT_TRUE(std::regex_match(out, json_number)) << field << " -> " << out;
      const std::optional<double> written = c_library_value(out);
      ASSERT_TRUE(written.has_value()) << out;
      // A field with an exponent after its sign alone ("1+1") is not the C library's; its value is the
      // same field with the letter.
      std::string with_letter = field;
      const std::size_t sign = with_letter.find_first_of("+-", 1);
      if (!value && sign != std::string::npos) with_letter.insert(sign, 1, 'e');
      const std::optional<double> expected = value ? value : c_library_value(with_letter);
      ASSERT_TRUE(expected.has_value()) << field;
      ASSERT_EQ(*written, *expected) << field << " -> " << out;
    }
  }
  EXPECT_GT(numbers, 1000U);
}

}  // namespace
}  // namespace ewdeck::tools
