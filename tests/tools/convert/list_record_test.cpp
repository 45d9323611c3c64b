// A converted line's record is exactly what a write statement of the line
// list's layout writes, field for field, overflow included.
#include "tools/convert/list_record.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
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

}  // namespace
}  // namespace ewdeck::tools
