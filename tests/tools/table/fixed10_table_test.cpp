// The list of 10-column fields: which lines read as its rows, a title line
// not read, its units those of the format (A, mA), and a row without an
// equivalent width passed over and counted.
#include "tools/table/fixed10_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed10_fields.h"

namespace ewdeck::tools {
namespace {

using test_support::fixed10_fields;

TEST(Fixed10Table, WhichLinesReadAsRows) {
  struct Case {
    std::string line;
    bool row;
  };
  const std::vector<Case> cases{
      {fixed10_fields({"4923.9", "26.1", "2.891", "-1.320", "", "", "613"}), true},
      {fixed10_fields({"4923.9", "26.1"}), true},
      {fixed10_fields({"4923.9", "26.1", "", "", "", "", "613"}) + "   trailing words",
       true},  // columns after 70 not read
      {fixed10_fields({"4923.9", "26.1", "", "", "", "", "613"}) + "\r", true},
      {fixed10_fields({"4923.9", ""}), false},
      {fixed10_fields({"", "26.1", "", "", "", "", "613"}), false},
      {fixed10_fields({"4923.9", "Fe II"}), false},
      {"4923.9 26.1 2.891 -1.320 613", false},  // blank separated, not in fields
      {fixed10_fields({"4923.9", "26.1", "2.8 91"}), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(reads_as_fixed10_row(c.line), c.row);
  }
}

TEST(Fixed10Table, RowsInAngstromAndZIon) {
  TableOptions options;
  options.tolerance = "0.1";
  Fixed10TableReader reader("t", TableUse::dry_run, options);
  reader.line(1, fixed10_fields({"4923.9", "26.1", "2.891", "-1.320", "", "", "613"}));  // the title, whatever it holds
  reader.line(2, fixed10_fields({"4923.9", "26.1", "2.891", "-1.320", "", "", "613"}));
  reader.line(3, fixed10_fields({"4404.75", "26.0", "1.557", "-0.142"}));
  reader.line(4, "");
  reader.line(5, fixed10_fields({"5172.68", "12.0", "2.712", "-0.402", "", "", "802"}));
  reader.line(6, fixed10_fields({"5172.68", "12.05", "", "", "", "", "802"}));
  EXPECT_EQ(reader.rows(), 2U);
  EXPECT_EQ(reader.passed_over(), 1U);
  const LineTable t = reader.finish();
  ASSERT_EQ(t.errors.size(), 1U);
  EXPECT_EQ(t.errors[0].line, 6U);
  const std::vector<MeasuredLine> rows = table_rows(t);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].row, 2U);
  EXPECT_TRUE(rows[0].angstrom);
  EXPECT_EQ(rows[0].columns[0], "492.39");
  EXPECT_EQ(rows[0].columns[1], "0.01");
  EXPECT_EQ(rows[0].columns[2], "61.3");
  EXPECT_EQ(rows[0].columns[3], "26.01");
  EXPECT_EQ(rows[0].written[0], "4923.9");
  EXPECT_EQ(rows[1].columns[3], "12.00");
}

}  // namespace
}  // namespace ewdeck::tools
