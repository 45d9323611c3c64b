// The wavelength's field read in one register gives, bit for bit, the value
// of the shortcut for plain fields and of the record layer's conversion, for
// every field laid out as its writer does, and leaves every other field to them.
#include "tools/line_list/wavelength_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "textio/input_editing.h"
#include "tools/line_list/plain_field_value.h"

namespace ewdeck::tools {
namespace {

constexpr unsigned digits = deck::wl_place.digits;

// The register's answer for `field` with readable bytes after it, held to
// the others'. True when it gave one.
bool expect_same(const std::string& field) {
  const std::string buffer = field + std::string(16, '9');
  float read = 0.0F;
  const std::optional<bool> written = written_wavelength(std::string_view(buffer.data(), field.size()), 16, read);
  float plain = 0.0F;
  const bool plain_applies = plain_field_value(field, digits, plain);
  if (!written) return false;
  EXPECT_EQ(*written, plain_applies) << '\'' << field << '\'';
  if (!*written) return true;
  float general = 0.0F;
  EXPECT_EQ(textio::decode_real(field, digits, general).error, textio::DecodeError::none) << field;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(plain)) << '\'' << field << '\'';
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(general)) << '\'' << field << '\'';
  return true;
}

// Every value the writer's layout holds in steps, and near the top of its
// range: each one read in the register.
TEST(WavelengthField, ReadsEveryWrittenValueAsTheOtherReadingsDo) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "read in a register only where the processor has one";
#endif
  std::mt19937_64 random(5);
  int missed = 0;
  for (std::uint64_t units = 0; units < 10'000'000'000ULL; units += 1 + random() % 20'000) {
    char text[32];
    std::snprintf(text, sizeof text, "%6llu.%04llu", static_cast<unsigned long long>(units / 10000),
                  static_cast<unsigned long long>(units % 10000));
    const std::string field(text);
    ASSERT_EQ(field.size(), 11U) << field;
    if (!expect_same(field)) ++missed;
  }
  EXPECT_EQ(missed, 0);
}

// Random characters of a plain field and others, mostly in the writer's
// layout: where the register reads a field it agrees with the others, and it
// reads nothing laid out otherwise (a sign, a second point, a blank among
// the digits or after the point, a byte above 127).
TEST(WavelengthField, AgreesOrLeavesTheFieldOnRandomCharacters) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "read in a register only where the processor has one";
#endif
  std::mt19937 random(9);
  constexpr std::string_view alphabet = "0123456789  .-+x\xb5/:";
  int read = 0;
  for (int n = 0; n < 400000; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "%11.4f", static_cast<double>(random() % 1'000'000'000U) / 1e4);
    std::string field(text);
    for (int changes = static_cast<int>(random() % 3); changes > 0; --changes) {
      field[random() % field.size()] = alphabet[random() % alphabet.size()];
    }
    if (expect_same(field)) ++read;
  }
  EXPECT_GT(read, 100000);
  for (const std::string_view other : {"    -5.1234", "    5.12345", "  5000..123", "   5 0.1234", "   500.12 4",
                                       "    50.123 ", "  +500.1234", "   500,1234", "\xb5  500.1234"}) {
    float value = 7.0F;
    EXPECT_FALSE(written_wavelength(std::string(other) + std::string(16, ' '), 27, value)) << '\'' << other << '\'';
    EXPECT_EQ(value, 7.0F);
  }
}

// Fewer than 16 readable bytes: not loaded at all.
TEST(WavelengthField, NeedsSixteenReadableBytes) {
  float value = 7.0F;
  EXPECT_FALSE(written_wavelength("  5000.1234", 11, value));
  EXPECT_FALSE(written_wavelength("  5000.1234", 15, value));
  EXPECT_EQ(value, 7.0F);
}

}  // namespace
}  // namespace ewdeck::tools
