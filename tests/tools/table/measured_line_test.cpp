// The dry run's table of measured lines: rows, comments, and the numbers a
// session would read as answers.
#include "tools/table/line_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/files.h"
#include "textio/io_error.h"
#include "textio/units.h"

namespace ewdeck::tools {
namespace {

TEST(AnswerValue, NumbersAsASessionReadsThem) {
  struct Case {
    std::string_view text;
    float value;
  };
  const Case cases[] = {
      {"438.3545", 438.3545F}, {"4.383545E2", 438.3545F}, {"4383545D-4", 438.3545F},
      {"26", 26.0F},           {"26.01", 26.01F},         {"+0.001", 0.001F},
      {"-1", -1.0F},           {"1e-40", 1e-40F},
  };
  for (const Case& c : cases) {
    const std::optional<float> value = answer_value(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(*answer_value("inf")));
  // Not one number on its own: a word, separators, a repeat count, the keep mark.
  for (const std::string_view text : {"", "x", "1,2", "2*3", "/", "1/", "1 2", "1.2.3", "--1", "1e"}) {
    EXPECT_FALSE(answer_value(text).has_value()) << '\'' << text << '\'';
  }
}

TEST(DryRunTable, RowsCommentsAndMalformedRows) {
  const test_support::TempDir dir;
  const std::string path = dir.put("night.txt",
                                   "# wavelength tolerance ew code\n"
                                   "438.3545  0.001  12.5  26.00\n"
                                   "\n"
                                   "   \t  # only a comment\n"
                                   "492.3927\t0.002\t30\t26.01   # Fe II\r\n"
                                   "500.0 0.01 5\n"
                                   "500.0 0.01 five 26\n"
                                   "500.0 0.01 5 26 7\n"
                                   "612.3456 0.0005 4.2 92.02");
  textio::Units units;
  const LineTable table = read_line_table(units, path, TableUse::dry_run);
  const std::vector<MeasuredLine> lines = table_rows(table);
  EXPECT_EQ(table.path, path);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].row, 2U);
  EXPECT_EQ(lines[0].WLOBS, 438.3545F);
  EXPECT_EQ(lines[0].WLTOL, 0.001F);
  EXPECT_EQ(lines[0].EW, 12.5F);
  EXPECT_EQ(lines[0].CODE1, 26.0F);
  EXPECT_EQ(lines[0].columns[3], "26.00");
  EXPECT_EQ(lines[1].row, 5U);
  EXPECT_EQ(lines[1].CODE1, 26.01F);
  EXPECT_EQ(lines[2].row, 9U);
  EXPECT_EQ(lines[2].WLOBS, 612.3456F);

  ASSERT_EQ(table.errors.size(), 3U);
  EXPECT_EQ(table.errors[0].line, 6U);
  EXPECT_EQ(table.errors[0].message,
            "3 columns where 4 belong: wavelength, tolerance, equivalent width, species code");
  EXPECT_EQ(table.errors[1].line, 7U);
  EXPECT_EQ(table.errors[1].message, "the equivalent width 'five' is not a number a session would read");
  EXPECT_EQ(table.errors[2].line, 8U);
  EXPECT_EQ(table.errors[2].message,
            "5 columns where 4 belong: wavelength, tolerance, equivalent width, species code");

  // The table is closed again; the line list is the only unit left to open.
  EXPECT_EQ(units.find(line_table_unit), nullptr);
}

// A row's reason counts its columns rightly and echoes a runaway word cut.
TEST(DryRunTable, MalformedRowReasons) {
  struct Case {
    std::string row;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"438.3545", "1 column where 4 belong: wavelength, tolerance, equivalent width, species code"},
      {"438.3545 0.001", "2 columns where 4 belong: wavelength, tolerance, equivalent width, species code"},
      {"438.3545 0.001 " + std::string(1000, 'x') + " 26",
       "the equivalent width '" + std::string(40, 'x') + "'... (1000 characters) is not a number a session would read"},
  };
  for (const Case& c : cases) {
    const LineTable table = parse_line_table(c.row + "\n", "t", TableUse::dry_run);
    EXPECT_TRUE(table_rows(table).empty());
    ASSERT_EQ(table.errors.size(), 1U);
    EXPECT_EQ(table.errors[0].message, c.reason);
  }
}

TEST(DryRunTable, AMissingTableIsReportedOnItsUnit) {
  const test_support::TempDir dir;
  textio::Units units;
  try {
    read_line_table(units, dir.file("none.txt"), TableUse::dry_run);
    FAIL() << "a missing table must fail";
  } catch (const textio::IoError& error) {
    EXPECT_EQ(error.number(), textio::ErrorNumber::file_not_found);
    EXPECT_EQ(error.unit(), line_table_unit);
    EXPECT_EQ(error.path(), dir.file("none.txt"));
  }
}

}  // namespace
}  // namespace ewdeck::tools
