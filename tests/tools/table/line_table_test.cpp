// The table format: what each line becomes, the dry run's reading of a table
// file (rows, comments, malformed rows), and the Angstrom conversion that
// moves the decimal point in the text.
#include "tools/table/line_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/files.h"
#include "textio/io_error.h"
#include "textio/units.h"
#include "tools/line_list/shown_text.h"

namespace ewdeck::tools {
namespace {

// Results are compared as text, so sign, digits and exponent spelling all count, not just the
// numeric value. Only the decimal point of the mantissa may move: "4.38355E3" becomes "0.438355E3"
// with its exponent untouched.
TEST(TenthOf, MovesTheDecimalPointInTheText) {
  struct Case {
    std::string_view written;
    std::string_view tenth;
  };
  // A number without a point has one implied after its last digit, so "10" gives "1.0" and "5"
  // gives "0.5". A missing leading zero is supplied (".5" gives "0.05"), and a bare sign after the
  // digits starts an exponent, as in "4.38355+3". Text that is no plain number comes back
  // unchanged, the empty text included, so tenth_of reports no failure of its own.
  const Case cases[] = {
      {"4383.55", "438.355"},
      {"45.2", "4.52"},
      {"5", "0.5"},
      {".5", "0.05"},
      {"0.5", "0.05"},
      {"10", "1.0"},
      {"-3", "-0.3"},
      {"+12.", "+1.2"},
      {"452", "45.2"},
      {"4.38355E3", "0.438355E3"},
      {"4383550D-3", "438355.0D-3"},
      {"43835.5+-1", "43835.5+-1"},  // not a number form: left for the answer check to refuse
      {"4.38355+3", "0.438355+3"},
      {"1e-40", "0.1e-40"},
      {"inf", "inf"},
      {"NaN", "NaN"},
      {"", ""},
      {"x1", "x1"},
      {"1.2.3", "1.2.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(tenth_of(c.written), c.tenth) << c.written;
}

// The converted text reads as the decimal tenth itself, never as a binary
// quotient: 0.3 A is the float nearest 0.03, which 0.3f / 10 is not.
TEST(TenthOf, GivesTheValueOfTheDecimalTenth) {
  EXPECT_EQ(*answer_value(tenth_of("0.3")), 0.03F);
  // This guards the example: if the float quotient happened to equal 0.03F, the expectation above
  // could not tell text conversion from division.
  EXPECT_NE(0.3F / 10.0F, 0.03F);
  for (const std::string_view written : {"4383.55", "5172.68", "0.07", "452", "613", "1.23456789E4"}) {
    const std::string tenth = tenth_of(written);
    // The reference is divided in double and narrowed to float once at the end, so the rounding of
    // the division stays far below the spacing of floats. Dividing in float would bring back the
    // very error this test excludes.
    const double exact = std::stod(std::string(written)) / 10.0;
    EXPECT_EQ(*answer_value(tenth), static_cast<float>(exact)) << written;
  }
}

// One table goes through all the section words and directives, because what matters is how they
// act on each other: units, columns and tolerance hold for the rows after them, across section
// lines, until changed. The mixed case of "Star", "VTUR" and "Units" shows that the words are
// matched without regard to case.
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
  // The streamed operands are evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(t.errors.empty()) << t.errors.front().line << ": " << t.errors.front().message;
  EXPECT_EQ(t.path, "night.txt");
  // Just one blank after the word is taken as the separator. Of the three blanks written, two stay
  // in the name, and so does the '#', while the carriage return of the line end is dropped.
  EXPECT_EQ(t.star, "  HD 140283 # not a comment here");
  // Trailing blanks stay as well: the name is kept as written, not trimmed.
  EXPECT_EQ(t.model, " model.dat  ");
  // The five are vtur, prof, aver, aver and curv. A repeated word opens a new section rather than
  // adding to the previous one, so the first aver stays in the list with no rows.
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
  // This row stands before any columns or units line, so it shows the defaults: wavelength,
  // tolerance, equivalent width, code, in nm and pm.
  const MeasuredLine& fe1 = t.sections[0].rows[0];
  EXPECT_EQ(fe1.row, 4U);
  EXPECT_EQ(fe1.WLOBS, 438.355F);
  EXPECT_EQ(fe1.CODE1, 26.0F);

  // Converted rows hold the nanometre and picometre texts a session is given.
  ASSERT_EQ(t.sections[1].rows.size(), 1U);
  const MeasuredLine& fe2 = t.sections[1].rows[0];
  EXPECT_EQ(fe2.row, 10U);
  // Under "columns code - wl ew" the row "26.01 x 4923.9 613" has its x skipped, and its columns
  // are stored in the fixed order wavelength, tolerance, equivalent width, code. The tolerance
  // comes from the tolerance line, 0.05 A becoming 0.005 nm. The code has no unit and is not
  // converted.
  EXPECT_EQ(fe2.columns[0], "492.39");
  EXPECT_EQ(fe2.columns[1], "0.005");
  EXPECT_EQ(fe2.columns[2], "61.3");
  EXPECT_EQ(fe2.columns[3], "26.01");
  EXPECT_EQ(fe2.WLOBS, 492.39F);
  EXPECT_EQ(fe2.WLTOL, 0.005F);
  EXPECT_EQ(fe2.EW, 61.3F);

  ASSERT_EQ(t.sections[3].rows.size(), 1U);
  const MeasuredLine& mg = t.sections[3].rows[0];
  // After the switch back to nm the text is stored exactly as written, trailing zeros and exponent
  // included; only the float beside it is a reading of it.
  EXPECT_EQ(mg.columns[0], "5.1726800E2");
  EXPECT_EQ(mg.WLOBS, 517.268F);
  // The row's own tol column, 1e-2, wins over the earlier "tolerance 0.05" line.
  EXPECT_EQ(mg.WLTOL, 0.01F);
  EXPECT_EQ(mg.EW, 80.2F);
  // table_rows joins the rows of all sections, and sections without rows add nothing: 1 + 1 + 0 +
  // 1 + 0.
  EXPECT_EQ(table_rows(t).size(), 3U);
}

// A dry run needs no section before a row and raises no error for section or name lines with
// missing or unreadable values. The units line still counts, since it changes what the rows mean:
// 4383.55 A has to come out as 438.355 nm.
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
  // The row number is the line's place in the text, with every line counted, not the row's index
  // among the rows.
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

// Editors on some systems begin a file with a byte-order mark: passed over at
// the very start of the table only, where it is invisible.
TEST(LineTable, AByteOrderMarkAtTheStartIsPassedOver) {
  const std::string bom = "\xEF\xBB\xBF";
  // The text starts with a keyword on purpose: a mark left in place would become part of the word
  // "star", and the line would no longer be recognised.
  const std::string night = "star HD 140283\nprof\n438.355 0.01 45.2 26.0\n";
  struct Case {
    std::string text;
    TableUse use;
    std::size_t rows;
    std::size_t error_line;  // 0: none
  };
  // Only a mark at the first byte is dropped. After a newline, a blank or another mark it stays
  // part of the wavelength column, so that row fails with an error on its own line: 2 after the
  // newline, 1 in the other two cases. Dropping the mark does not shift the line count.
  const std::vector<Case> cases{
      {bom + night, TableUse::build, 1, 0},
      {bom + "\r\n" + night, TableUse::build, 1, 0},
      {bom + "438.355 0.01 45.2 26.0\n", TableUse::dry_run, 1, 0},
      {bom + "# a comment\n438.355 0.01 45.2 26.0\n", TableUse::dry_run, 1, 0},
      {"\n" + bom + "438.355 0.01 45.2 26.0\n", TableUse::dry_run, 0, 2},
      {bom + bom + "438.355 0.01 45.2 26.0\n", TableUse::dry_run, 0, 1},
      {" " + bom + "438.355 0.01 45.2 26.0\n", TableUse::dry_run, 0, 1},
  };
  for (const Case& c : cases) {
    const LineTable t = parse_line_table(c.text, "t", c.use);
    EXPECT_EQ(table_rows(t).size(), c.rows) << shown_text(c.text);
    if (c.error_line == 0) {
      EXPECT_TRUE(t.errors.empty()) << shown_text(c.text) << ": " << table_error_lines(t);
    } else {
      ASSERT_FALSE(t.errors.empty()) << shown_text(c.text);
      EXPECT_EQ(t.errors[0].line, c.error_line) << shown_text(c.text);
    }
  }
  // The loop checks only counts and error lines; this checks that no byte of the mark leaks into
  // the name or the first wavelength.
  const LineTable with = parse_line_table(bom + night, "t", TableUse::build);
  EXPECT_EQ(with.star, "HD 140283");
  ASSERT_EQ(table_rows(with).size(), 1U);
  EXPECT_EQ(table_rows(with)[0].WLOBS, 438.355F);
}

// A last column word ... takes the named columns of a row and ignores
// whatever follows them, as a fitter's extra output.
TEST(LineTable, ColumnsEndingInDotsIgnoreTheRest) {
  struct Case {
    std::string columns;
    std::string row;
    std::string error;  // empty: the row reads as 438.355 0.01 45.2 26.0
  };
  // The dots relax only the upper limit on columns. Too few still fail, now worded "at least 4",
  // and columns are still taken by position, so in "45.2 x 26.0" the x is read as the code and the
  // later number is not looked for. Four dots are just an unknown column name.
  const std::vector<Case> cases{
      {"columns wl tol ew code ...", "438.355 0.01 45.2 26.0", ""},
      {"columns wl tol ew code ...", "438.355 0.01 45.2 26.0 0.98 fit ok", ""},
      {"columns wl tol ew code ...   # the fitter adds its own", "438.355 0.01 45.2 26.0 x", ""},
      {"columns wl - ew code ...", "438.355 9 45.2 26.0 x y", ""},
      {"columns wl tol ew code ...", "438.355 0.01 45.2",
       "3 columns where at least 4 belong: wavelength, tolerance, equivalent width, species code, ..."},
      {"columns wl tol ew code ...", "438.355 0.01 45.2 x 26.0",
       "the species code 'x' is not a number a session would read"},
      {"columns wl tol ew code", "438.355 0.01 45.2 26.0 0.98",
       "5 columns where 4 belong: wavelength, tolerance, equivalent width, species code"},
      {"columns wl tol ... ew code", "438.355 0.01 45.2 26.0",
       "... ignores whatever columns follow the named ones, so it comes last"},
      {"columns wl tol ew code ... ...", "438.355 0.01 45.2 26.0",
       "... ignores whatever columns follow the named ones, so it comes last"},
      {"columns ...", "438.355 0.01 45.2 26.0", "columns needs wl, ew and code (tol may come from a tolerance line)"},
      {"columns wl tol ew code ....", "438.355 0.01 45.2 26.0",
       "unknown column '....'; columns are wl, tol, ew, code and - for one to skip"},
  };
  for (const Case& c : cases) {
    // The tolerance line in front serves the case that skips the second column with '-': its 9 is
    // ignored and 0.01 is used instead, so each good case yields the same values.
    const LineTable t = parse_line_table("tolerance 0.01\n" + c.columns + "\n" + c.row + "\n", "t", TableUse::dry_run);
    const std::vector<MeasuredLine> rows = table_rows(t);
    if (c.error.empty()) {
      EXPECT_TRUE(t.errors.empty()) << c.columns << " | " << c.row << ": " << table_error_lines(t);
      ASSERT_EQ(rows.size(), 1U) << c.columns << " | " << c.row;
      EXPECT_EQ(rows[0].WLOBS, 438.355F);
      EXPECT_EQ(rows[0].WLTOL, 0.01F);
      EXPECT_EQ(rows[0].EW, 45.2F);
      EXPECT_EQ(rows[0].columns[3], "26.0");
    } else {
      // Exactly one error is expected even where the columns line itself is refused: the row after
      // it must not add a second one.
      ASSERT_EQ(t.errors.size(), 1U) << c.columns << " | " << c.row;
      EXPECT_EQ(t.errors[0].message, c.error);
    }
  }
  // A later columns line without ... counts the columns exactly again.
  const LineTable t = parse_line_table("columns wl tol ew code ...\n1 2 3 4 5\ncolumns wl tol ew code\n1 2 3 4 5\n",
                                       "t", TableUse::dry_run);
  ASSERT_EQ(t.errors.size(), 1U);
  EXPECT_EQ(t.errors[0].line, 4U);
  EXPECT_EQ(table_rows(t).size(), 1U);
}

// What the session would take silently but a user most likely did not mean:
// a comment that is part of the star's name, and names cut by the columns the
// session keeps, perhaps inside a UTF-8 character.
TEST(LineTable, WarningsForNamesTheDeckDoesNotShowAsWritten) {
  // These two lengths sit exactly at the limits, 56 for a star's name and 80 for a model file's
  // name, so one more byte is enough to cause a warning.
  const std::string a56(56, 'a');
  const std::string b80(80, 'b');
  const std::string e_acute = "\xC3\xA9";
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    std::string line;
    std::vector<std::string> warnings;
  };
  // Columns are counted in bytes, without trailing blanks or NULs: 55 letters and a two-byte
  // character make 57. A '#' warns only if it falls within the 56 columns kept, and only on a star
  // line. The UTF-8 warning needs a character that is really split: 54 letters and a two-byte
  // character fill the 56 exactly, and stray continuation bytes have no character to split. Where
  // several warnings apply, the '#' one comes first and the split last.
  const std::vector<Case> cases{
      {"star HD 140283", {}},
      {"star " + a56, {}},
      {"star " + a56 + "      ", {}},
      {"star HD 140283 # sample",
       {"a '#' on a star line is part of the star's name, which takes the rest of the line: every line header of the "
        "deck shows it"}},
      {"star " + a56 + "# sample",
       {"the star's name has 64 columns; a line header of the deck keeps the first 56: '" + a56 + "'"}},
      {"star " + a56 + "x  ",
       {"the star's name has 57 columns; a line header of the deck keeps the first 56: '" + a56 + "'"}},
      {"star " + std::string(55, 'a') + e_acute,
       {"the star's name has 57 columns; a line header of the deck keeps the first 56: '" + std::string(55, 'a') +
            "\\xC3'",
        "the cut falls inside a UTF-8 character: the line headers get 1 of its 2 bytes"}},
      {"star " + std::string(54, 'a') + euro,
       {"the star's name has 57 columns; a line header of the deck keeps the first 56: '" + std::string(54, 'a') +
            "\\xE2\\x82'",
        "the cut falls inside a UTF-8 character: the line headers get 2 of its 3 bytes"}},
      {"star " + std::string(54, 'a') + e_acute + "x",
       {"the star's name has 57 columns; a line header of the deck keeps the first 56: '" + std::string(54, 'a') +
        "\\xC3\\xA9'"}},
      {"star " + std::string(55, 'a') + "\x80\x80",
       {"the star's name has 57 columns; a line header of the deck "
        "keeps the first 56: '" +
        std::string(55, 'a') + "\\x80'"}},
      {"star #" + a56 + e_acute,
       {"a '#' on a star line is part of the star's name, which takes the rest of the line: every line header of the "
        "deck shows it",
        "the star's name has 59 columns; a line header of the deck keeps the first 56: '#" + std::string(55, 'a') +
            "'"}},
      {"model " + b80, {}},
      {"model " + b80 + std::string(3, '\0') + "  ", {}},
      {"model # " + b80,
       {"the model file's name has 82 columns; a session reads the first 80: '# " + std::string(78, 'b') + "'"}},
      {"model " + std::string(79, 'b') + euro,
       {"the model file's name has 82 columns; a session reads the first 80: '" + std::string(79, 'b') + "\\xE2'",
        "the cut falls inside a UTF-8 character: the name read gets 1 of its 3 bytes"}},
  };
  for (const Case& c : cases) {
    const LineTable t = parse_line_table("prof\n" + c.line + "\n", "t", TableUse::build);
    std::vector<std::string> warnings;
    for (const TableWarning& w : t.warnings) {
      EXPECT_EQ(w.line, 2U);
      warnings.push_back(w.message);
    }
    EXPECT_EQ(warnings, c.warnings) << shown_text(c.line);
    // The session's answer is the name as written, whatever the warnings.
    EXPECT_EQ(c.line.starts_with("star") ? t.star : t.model, c.line.substr(c.line.find(' ') + 1));
  }
  // Each warning a line with the table's place; the dry run reads no names.
  const LineTable t = parse_line_table("star A # b\n", "night.txt", TableUse::build);
  EXPECT_EQ(table_warning_lines(t),
            "night.txt:1: warning: a '#' on a star line is part of the star's name, which takes the rest of the line: "
            "every line header of the deck shows it\n");
  // Both lines would warn in a build, one for its '#' and one for its 81 columns.
  EXPECT_TRUE(parse_line_table("star A # b\nmodel " + b80 + "c\n", "t", TableUse::dry_run).warnings.empty());
}

TEST(DryRunTable, RowsCommentsAndMalformedRows) {
  const test_support::TempDir dir;
  // Tabs and blanks both separate columns, a line holding only blanks and a comment is no row, and
  // the last line has no newline yet must still be read.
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
  // The text keeps the zeros that the float 26.0 cannot show.
  EXPECT_EQ(lines[0].columns[3], "26.00");
  EXPECT_EQ(lines[1].row, 5U);
  EXPECT_EQ(lines[1].CODE1, 26.01F);
  EXPECT_EQ(lines[2].row, 9U);
  EXPECT_EQ(lines[2].WLOBS, 612.3456F);

  ASSERT_EQ(table.errors.size(), 3U);
  EXPECT_EQ(table.errors[0].line, 6U);
  EXPECT_EQ(table.errors[0].message, "3 columns where 4 belong: wavelength, tolerance, equivalent width, species code");
  EXPECT_EQ(table.errors[1].line, 7U);
  EXPECT_EQ(table.errors[1].message, "the equivalent width 'five' is not a number a session would read");
  EXPECT_EQ(table.errors[2].line, 8U);
  EXPECT_EQ(table.errors[2].message, "5 columns where 4 belong: wavelength, tolerance, equivalent width, species code");

  // The table is closed again; the line list is the only unit left to open.
  EXPECT_EQ(units.find(line_table_unit), nullptr);
}

// A row's reason counts its columns rightly and echoes a runaway word cut.
TEST(DryRunTable, MalformedRowReasons) {
  struct Case {
    std::string row;
    std::string reason;
  };
  // The message uses the singular for one column. A long word is cut to its first 40 characters
  // but reported with its full length, so a 1000-character word cannot flood the output.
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
    // dir.file only names a path and nothing has been put there, so the open itself must fail.
    read_line_table(units, dir.file("none.txt"), TableUse::dry_run);
    // FAIL records the failure and returns from the test; the handler below sees only errors
    // thrown by the read.
    FAIL() << "a missing table must fail";
  } catch (const textio::IoError& error) {
    // The error has to carry the reason, the unit and the path together, so that a caller can tell
    // a missing table from another file that would not open.
    EXPECT_EQ(error.number(), textio::ErrorNumber::file_not_found);
    EXPECT_EQ(error.unit(), line_table_unit);
    EXPECT_EQ(error.path(), dir.file("none.txt"));
  }
}

}  // namespace
}  // namespace ewdeck::tools
