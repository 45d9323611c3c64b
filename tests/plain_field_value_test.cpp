// The shortcut for plain fields gives, bit for bit, the value of the record
// layer's conversion wherever it applies.
#include "tools/plain_field_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "textio/input_editing.h"

namespace ewdeck::tools {
namespace {

// True when the shortcut applied.
bool expect_same(const std::string& field, unsigned digits) {
  float shortcut = 0.0F;
  if (!plain_field_value(field, digits, shortcut)) return false;
  float general = 0.0F;
  EXPECT_EQ(textio::decode_real(field, digits, general), textio::DecodeStatus::ok) << field;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(shortcut), std::bit_cast<std::uint32_t>(general))
      << '\'' << field << "' with " << digits << " digits";
  return true;
}

// Every mantissa near the top of the exact range, and a stride through all of
// them, with the point at every place the line list's fields put it.
TEST(PlainFieldValue, AgreesWithTheRecordLayer) {
  for (std::uint32_t m = 0; m < (1U << 24); m += (m > (1U << 24) - 5000 ? 1 : 97)) {
    const std::string digits = std::to_string(m);
    for (std::size_t decimals = 0; decimals <= 10 && decimals <= digits.size() + 3; ++decimals) {
      std::string text = digits;
      if (decimals > text.size()) text.insert(0, decimals - text.size(), '0');
      text.insert(text.size() - decimals, ".");
      expect_same("  " + text, 0);
      expect_same("-" + text, 0);
    }
    expect_same(digits, 4);  // implied decimals
    expect_same(" - " + digits, 2);
  }
}

TEST(PlainFieldValue, RandomPlainFields) {
  std::mt19937 random(7);
  constexpr std::string_view alphabet = "0123456789  .-+";
  int applied = 0;
  for (int n = 0; n < 400000; ++n) {
    std::string field(1 + random() % 12, ' ');
    for (char& c : field) c = alphabet[random() % alphabet.size()];
    if (expect_same(field, static_cast<unsigned>(random() % 12))) ++applied;
  }
  EXPECT_GT(applied, 40000);
}

TEST(PlainFieldValue, LeavesTheRestToTheGeneralConversion) {
  float value = 7.0F;
  for (const std::string_view field :
       {"", "   ", "-", " . ", "16777216", "1.2.3", "1E2", "1-2", "12345678.9", "0.00000000001", "1,5", "\t1"}) {
    EXPECT_FALSE(plain_field_value(field, 4, value)) << '\'' << field << '\'';
  }
  EXPECT_EQ(value, 7.0F);
  EXPECT_FALSE(plain_field_value("123", 11, value));
  ASSERT_TRUE(plain_field_value(" 4383545", 4, value));
  EXPECT_EQ(value, 438.3545F);
  ASSERT_TRUE(plain_field_value("-0.00", 2, value));
  EXPECT_TRUE(std::signbit(value));
}

}  // namespace
}  // namespace ewdeck::tools
