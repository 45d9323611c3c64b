// The table format: what each line becomes, and the Angstrom conversion that
// moves the decimal point in the text.
#include "tools/table/line_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ewdeck::tools {
namespace {

TEST(TenthOf, MovesTheDecimalPointInTheText) {
  struct Case {
    std::string_view written;
    std::string_view tenth;
  };
  const Case cases[] = {
      {"4383.55", "438.355"}, {"45.2", "4.52"},       {"5", "0.5"},          {".5", "0.05"},
      {"0.5", "0.05"},        {"10", "1.0"},          {"-3", "-0.3"},        {"+12.", "+1.2"},
      {"452", "45.2"},        {"4.38355E3", "0.438355E3"}, {"4383550D-3", "438355.0D-3"},
      {"43835.5+-1", "43835.5+-1"},  // not a number form: left for the answer check to refuse
      {"4.38355+3", "0.438355+3"}, {"1e-40", "0.1e-40"},  {"inf", "inf"},        {"NaN", "NaN"},
      {"", ""},               {"x1", "x1"},           {"1.2.3", "1.2.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(tenth_of(c.written), c.tenth) << c.written;
}

// The converted text reads as the decimal tenth itself, never as a binary
// quotient: 0.3 A is the float nearest 0.03, which 0.3f / 10 is not.
TEST(TenthOf, GivesTheValueOfTheDecimalTenth) {
  EXPECT_EQ(*answer_value(tenth_of("0.3")), 0.03F);
  EXPECT_NE(0.3F / 10.0F, 0.03F);
  for (const std::string_view written : {"4383.55", "5172.68", "0.07", "452", "613", "1.23456789E4"}) {
    const std::string tenth = tenth_of(written);
    const double exact = std::stod(std::string(written)) / 10.0;
    EXPECT_EQ(*answer_value(tenth), static_cast<float>(exact)) << written;
  }
}

TEST(LineTable, SectionsRowsAndDirectives) {
  const LineTable t = parse_line_table(
      "# a night\n"
      "Star   HD 140283 # not a comment here\r\n"
      "VTUR 1.0 2.5   # two velocities\n"
      "438.355 0.01 45.2 26.0\n"
      "\n"
      "prof\n"
      "units A mA\n"
      "columns code - wl ew\n"
      "tolerance 0.05\n"
      "26.01 x 4923.9 613   # Fe II\n"
      "aver\n"
      "aver\n"
      "Units nm pm\n"
      "columns wl tol ew code\n"
      "5.1726800E2 1e-2 8.02D1 12\n"
      "curv 5 -1.0 .5\n"
      "model  model.dat  \n",
      "night.txt", TableUse::build);
  ASSERT_TRUE(t.errors.empty()) << t.errors.front().line << ": " << t.errors.front().message;
  EXPECT_EQ(t.path, "night.txt");
  EXPECT_EQ(t.star, "  HD 140283 # not a comment here");
  EXPECT_EQ(t.model, " model.dat  ");
  ASSERT_EQ(t.sections.size(), 5U);
  EXPECT_EQ(t.sections[0].kind, SectionKind::vtur);
  EXPECT_EQ(t.sections[0].line, 3U);
  EXPECT_EQ(t.sections[0].values, (std::vector<std::string>{"1.0", "2.5"}));
  EXPECT_EQ(t.sections[1].kind, SectionKind::prof);
  EXPECT_EQ(t.sections[2].kind, SectionKind::aver);
  EXPECT_TRUE(t.sections[2].rows.empty());
  EXPECT_EQ(t.sections[3].kind, SectionKind::aver);
  EXPECT_EQ(t.sections[4].kind, SectionKind::curv);
  EXPECT_EQ(t.sections[4].values, (std::vector<std::string>{"5", "-1.0", ".5"}));

  ASSERT_EQ(t.sections[0].rows.size(), 1U);
  const MeasuredLine& fe1 = t.sections[0].rows[0];
  EXPECT_EQ(fe1.row, 4U);
  EXPECT_EQ(fe1.WLOBS, 438.355F);
  EXPECT_EQ(fe1.CODE1, 26.0F);

  // Converted rows hold the nanometre and picometre texts a session is given.
  ASSERT_EQ(t.sections[1].rows.size(), 1U);
  const MeasuredLine& fe2 = t.sections[1].rows[0];
  EXPECT_EQ(fe2.row, 10U);
  EXPECT_EQ(fe2.columns[0], "492.39");
  EXPECT_EQ(fe2.columns[1], "0.005");
  EXPECT_EQ(fe2.columns[2], "61.3");
  EXPECT_EQ(fe2.columns[3], "26.01");
  EXPECT_EQ(fe2.WLOBS, 492.39F);
  EXPECT_EQ(fe2.WLTOL, 0.005F);
  EXPECT_EQ(fe2.EW, 61.3F);

  ASSERT_EQ(t.sections[3].rows.size(), 1U);
  const MeasuredLine& mg = t.sections[3].rows[0];
  EXPECT_EQ(mg.columns[0], "5.1726800E2");
  EXPECT_EQ(mg.WLOBS, 517.268F);
  EXPECT_EQ(mg.WLTOL, 0.01F);
  EXPECT_EQ(mg.EW, 80.2F);
  EXPECT_EQ(table_rows(t).size(), 3U);
}

TEST(LineTable, TheDryRunReadsOnlyTheRows) {
  const LineTable t = parse_line_table(
      "438.355 0.01 45.2 26.0\n"
      "vtur not numbers at all\n"
      "star\n"
      "model\n"
      "curv 5\n"
      "prof\n"
      "prof\n"
      "units A mA\n"
      "4383.55 0.1 452 26\n",
      "t", TableUse::dry_run);
  EXPECT_TRUE(t.errors.empty());
  EXPECT_FALSE(t.star.has_value());
  const std::vector<MeasuredLine> rows = table_rows(t);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].row, 1U);
  EXPECT_EQ(rows[1].row, 9U);
  EXPECT_EQ(rows[1].WLOBS, 438.355F);
  EXPECT_EQ(rows[1].columns[1], "0.01");
}

TEST(LineTable, ErrorsComeInLineOrderAndNameTheirLine) {
  const LineTable t = parse_line_table("prof\n1 2 3 4\nstar A\nunits nm\n", "t", TableUse::build);
  ASSERT_EQ(t.errors.size(), 1U);
  EXPECT_EQ(t.errors[0].line, 4U);
  EXPECT_EQ(table_error_lines(t),
            "t:4: error: units are 'nm pm' (nanometre, picometre) or 'A mA' (Angstrom, milli-Angstrom)\n");
}

TEST(AnswerInteger, CountsAsASessionReadsThem) {
  EXPECT_EQ(answer_integer("5"), 5);
  EXPECT_EQ(answer_integer("5.9"), 5);
  EXPECT_EQ(answer_integer("-2"), -2);
  for (const std::string_view text : {"", "five", "2147483648", "5,", "3*1"}) {
    EXPECT_FALSE(answer_integer(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace ewdeck::tools
