// A converted line's record is exactly what a write statement of the line
// list's layout writes, field for field, overflow included.
#include "tools/convert/list_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "textio/output_editing.h"

namespace ewdeck::tools {
namespace {

std::array<char, 10> label_of(std::string_view text) {
  std::array<char, 10> label{};
  label.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < label.size(); ++i) label[i] = text[i];
  return label;
}

TEST(ListRecord, EditsAsTheLayoutsWriteStatement) {
  ListLine typical;
  typical.wl = 499.8729F;
  typical.gflog = -0.76F;
  typical.code = 22.0F;
  typical.e = 25102.875F;
  typical.xj = 2.0F;
  typical.label = label_of("(3P*) z5S*");
  typical.ep = 45102.381F;
  typical.xjp = 3.0F;
  typical.labelp = label_of("5s 3D");
  typical.gammar = 7.97F;
  typical.gammas = -5.26F;
  typical.gammaw = -7.54F;
  typical.ref = {'K', '1', '6', ' '};
  typical.lande = 1930;
  typical.landeg = 1360;

  ListLine wide = typical;
  wide.wl = 1.0e8F;  // F11.4 holds at most 9999999.9999
  ListLine negative = typical;
  negative.gflog = -12.5F;
  negative.code = 607.0F;
  negative.lande = -9'999;
  ListLine lande_too_negative = typical;
  lande_too_negative.lande = -10'000;
  ListLine lande_too_wide = typical;
  lande_too_wide.landeg = 123'456;
  ListLine energy_too_wide = typical;
  energy_too_wide.ep = 1.0e9F;

  struct Case {
    std::string_view name;
    ListLine line;
    int overflowed;
  };
  const Case cases[] = {
      {"typical", typical, -1},
      {"a wavelength too wide", wide, 0},
      {"negative values", negative, -1},
      {"LANDEG too wide", lande_too_wide, 22},
      {"EP too wide", energy_too_wide, 6},
      {"all zero", ListLine{}, -1},
      {"LANDE too negative", lande_too_negative, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<char, list_record_columns> record{};
    EXPECT_EQ(edit_list_record(c.line, record), c.overflowed);
    const std::array<textio::OutValue, 25> values = list_values(c.line);
    const textio::EditedStatement statement = textio::edit_statement(deck::line_list_layout, values);
    ASSERT_EQ(statement.records.size(), 1U);
    EXPECT_EQ(std::string(record.data(), record.size()), statement.records[0].chars);
    EXPECT_EQ(statement.status == textio::WriteStatus::ok, c.overflowed < 0);
  }
  EXPECT_EQ(list_field_name(0), "WL");
  EXPECT_EQ(list_field_name(22), "LANDEG");
  EXPECT_EQ(list_field_name(25), "");
}

// Where each of the 25 values stands in the record.
consteval std::array<deck::FieldPlace, 25> places_of_values() {
  std::array<deck::FieldPlace, 25> places{};
  for (std::size_t n = 0; n < places.size(); ++n) places[n] = deck::place_of(deck::line_list_layout, n);
  return places;
}
constexpr std::array<deck::FieldPlace, 25> value_places = places_of_values();

// Random lines, with the values a record edits specially (zeros of both
// signs, values too wide for their fields, several at once), as the write
// statement writes them: the record's own editing skips the fields that
// hold no value and must still write every other character.
TEST(ListRecord, RandomLinesEditAsTheWriteStatement) {
  std::mt19937 random(8);
  const auto real = [&](float typical) {
    switch (random() % 8) {
      case 0:
        return 0.0F;
      case 1:
        return -0.0F;
      case 2:
        return typical * 1.0e7F;  // too wide for most fields
      default:
        return typical * (static_cast<float>(random() % 20'001) / 10'000.0F - 1.0F);
    }
  };
  const auto integer = [&]() {
    switch (random() % 4) {
      case 0:
        return std::int32_t{0};
      case 1:
        return static_cast<std::int32_t>(random() % 200'001) - 100'000;  // some too wide for I5
      default:
        return static_cast<std::int32_t>(random() % 6'001) - 1'000;
    }
  };
  const auto text = [&]() {
    static constexpr std::string_view words[] = {"", "5s 3D", "(3P*) z5S*", "a5D", "0123456789"};
    return label_of(words[random() % std::size(words)]);
  };
  long overflowing = 0;
  for (int i = 0; i < 20'000; ++i) {
    ListLine line;
    line.wl = real(500.0F);
    line.gflog = real(5.0F);
    line.code = real(26.0F);
    line.e = real(50'000.0F);
    line.xj = real(5.0F);
    line.label = text();
    line.ep = real(50'000.0F);
    line.xjp = real(5.0F);
    line.labelp = text();
    line.gammar = real(8.0F);
    line.gammas = real(6.0F);
    line.gammaw = real(7.0F);
    const std::array<char, 10> ref = text();
    std::copy_n(ref.begin(), line.ref.size(), line.ref.begin());
    line.lande = integer();
    line.landeg = integer();

    std::array<char, list_record_columns> record{};
    const int overflowed = edit_list_record(line, record);
    const std::array<textio::OutValue, 25> values = list_values(line);
    const textio::EditedStatement statement = textio::edit_statement(deck::line_list_layout, values);
    ASSERT_EQ(statement.records.size(), 1U);
    ASSERT_EQ(std::string(record.data(), record.size()), statement.records[0].chars);
    ASSERT_EQ(statement.status == textio::WriteStatus::ok, overflowed < 0);
    if (overflowed >= 0) {
      ++overflowing;
      // The first field that does not fit is named: it is asterisks, and no field before it is.
      const std::string_view chars(record.data(), record.size());
      const auto asterisks = [&](std::size_t n) {
        const std::string_view field = chars.substr(value_places[n].first, value_places[n].width);
        return field.find_first_not_of('*') == std::string_view::npos;
      };
      EXPECT_TRUE(asterisks(static_cast<std::size_t>(overflowed))) << chars;
      for (std::size_t n = 0; n < static_cast<std::size_t>(overflowed); ++n) EXPECT_FALSE(asterisks(n)) << chars;
    }
  }
  EXPECT_GT(overflowing, 1'000);
}

}  // namespace
}  // namespace ewdeck::tools
