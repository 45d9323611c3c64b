// Tables in csv and tsv, read line by line as their file gives them: quoting
// as RFC 4180 has it (a separator, a doubled quote and a line break inside a
// quoted cell), the header's names, the species form its column fixes, and a
// wide table's star chosen by its column.
#include "tools/table/delimited_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace ewdeck::tools {
namespace {

LineTable read(const std::string& text, const TableOptions& options, TableLayout layout = TableLayout::csv,
               TableUse use = TableUse::dry_run) {
  DelimitedTableReader reader("t", use, options, layout);
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    reader.line(++number, std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return reader.finish();
}

TableOptions tolerance(std::string_view t = "0.01") {
  TableOptions options;
  options.tolerance = std::string(t);
  return options;
}

std::string errors_of(const LineTable& table) { return table_error_lines(table); }

TEST(DelimitedTable, QuotedCellsAsRfc4180HasThem) {
  const LineTable t = read(
      "\"wl\",\"species\",\"note, free\",ew\n"
      "438.355,\"Fe I\",\"a \"\"blend\"\", maybe\",45.2\n"
      "492.39,\"Fe\n"
      "II\",\"two\n"
      "lines\",61.3\n"
      "  501.844 , 26.1 ,, 40.7 \n",
      tolerance());
  // A quoted line break is part of the cell, so a name over two lines is no
  // species; the record is named by its first line, and the next one's lines go on.
  EXPECT_EQ(errors_of(t).rfind("t:3: error: the species 'Fe\\x0AII' cannot be read: ", 0), 0U) << errors_of(t);
  EXPECT_EQ(t.errors.size(), 1U);
  const std::vector<MeasuredLine> rows = table_rows(t);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].row, 2U);
  EXPECT_EQ(rows[0].columns[3], "26.00");
  EXPECT_EQ(rows[1].row, 6U);
  EXPECT_EQ(rows[1].columns[0], "501.844");
  EXPECT_EQ(rows[1].columns[1], "0.01");
  EXPECT_EQ(rows[1].columns[2], "40.7");
  EXPECT_EQ(rows[1].columns[3], "26.01");
  // Blanks around an unquoted cell do not count.
  EXPECT_EQ(rows[1].written[3], "26.1");
}

TEST(DelimitedTable, QuotesThatBreakARowAreNamed) {
  struct Case {
    std::string row;
    std::string error;
  };
  const std::vector<Case> cases{
      {"438.355,\"Fe I\"x,45.2",
       "t:2: error: text after a quoted cell's closing quote (a quote inside a cell is "
       "written \"\")\n"},
      {"438.355,Fe\"I,45.2", "t:2: error: a quote inside a cell that does not start with one (quote the whole cell)\n"},
      {"438.355,\"Fe I,45.2", "t:2: error: a quoted cell is not closed: its quote pairs with none\n"},
      {"438.355,Fe I,45.2,9", "t:2: error: 4 cells where the header row (line 1) names 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const LineTable t = read("wl,species,ew\n" + c.row + "\n", tolerance());
    EXPECT_EQ(errors_of(t), c.error);
    EXPECT_TRUE(table_rows(t).empty());
  }
}

TEST(DelimitedTable, TsvHasNoQuoting) {
  const LineTable t =
      read("wl\tspecies\tew\n438.355\t\"Fe I\"\t45.2\n438.355\tFe I\t45.2\n", tolerance(), TableLayout::tsv);
  // The quotes are the cell's own text there.
  EXPECT_EQ(errors_of(t).rfind("t:2: error: the species '\"Fe I\"' cannot be read: ", 0), 0U) << errors_of(t);
  ASSERT_EQ(table_rows(t).size(), 1U);
  EXPECT_EQ(table_rows(t)[0].row, 3U);
}

TEST(DelimitedTable, TheColumnsNameFixesTheSpeciesForm) {
  struct Case {
    std::string header;
    std::string cell;
    std::string code;  // empty: refused
  };
  const std::vector<Case> cases{
      {"species", "26.1", "26.01"}, {"SPECIES", "Fe II", "26.01"}, {"species", "26.0", "26.00"},
      {"code", "26.01", "26.01"},   {"Code", "26.1", ""},          {"code", "Fe II", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + " " + c.cell);
    const LineTable t = read("wl," + c.header + ",ew\n492.39," + c.cell + ",61.3\n", tolerance());
    const std::vector<MeasuredLine> rows = table_rows(t);
    if (c.code.empty()) {
      EXPECT_TRUE(rows.empty());
      EXPECT_EQ(errors_of(t).rfind("t:2: error: the species '" + c.cell + "' cannot be read: ", 0), 0U) << errors_of(t);
    } else {
      ASSERT_EQ(rows.size(), 1U) << errors_of(t);
      EXPECT_EQ(rows[0].columns[3], c.code);
      EXPECT_EQ(rows[0].CODE1, *answer_value(c.code));
    }
  }
}

TEST(DelimitedTable, AWideTablesStarIsItsColumn) {
  const std::string wide = "wl,species,ep,gf,Sun,B\n492.39,26.1,1,2,190.0,\n501.844,26.1,1,2,,40.7\n";
  TableOptions options = tolerance();
  options.star = "B";
  const std::vector<MeasuredLine> rows = table_rows(read(wide, options));
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].row, 3U);
  EXPECT_EQ(rows[0].columns[2], "40.7");

  options.star = "Sun";
  options.section = SectionKind::prof;
  const LineTable built = read(wide, options, TableLayout::csv, TableUse::build);
  EXPECT_EQ(errors_of(built), "");
  EXPECT_EQ(built.star, "Sun");
  ASSERT_EQ(built.sections.size(), 1U);
  EXPECT_EQ(built.sections[0].kind, SectionKind::prof);
  ASSERT_EQ(built.sections[0].rows.size(), 1U);
  EXPECT_EQ(built.sections[0].rows[0].columns[2], "190.0");

  // With an ew column, the other columns are passed over and --star only names the star.
  const LineTable one = read("wl,species,Sun,ew\n492.39,26.1,5,61.3\n", options, TableLayout::csv, TableUse::build);
  EXPECT_EQ(errors_of(one), "");
  EXPECT_EQ(one.star, "Sun");
  ASSERT_EQ(table_rows(one).size(), 1U);
  EXPECT_EQ(table_rows(one)[0].columns[2], "61.3");
}

TEST(DelimitedTable, EveryStarInOneReading) {
  TableOptions options = tolerance();
  options.section = SectionKind::aver;
  options.model = "{star}.mod";
  DelimitedTableReader reader("t", options, TableLayout::csv, DelimitedTableReader::EachStar{});
  reader.line(1, "wl,species,A,B");
  reader.line(2, "492.39,26.1,61.3,");
  reader.line(3, "501.844,26.1,40.7,41.0");
  const std::vector<DelimitedTableReader::StarTable> stars = reader.finish_each();
  ASSERT_EQ(stars.size(), 2U);
  for (std::size_t i = 0; i < stars.size(); ++i) {
    TableOptions alone = options;
    alone.star = stars[i].name;
    alone.model = stars[i].name + ".mod";
    const LineTable expected =
        read("wl,species,A,B\n492.39,26.1,61.3,\n501.844,26.1,40.7,41.0\n", alone, TableLayout::csv, TableUse::build);
    EXPECT_EQ(stars[i].table.star, expected.star);
    EXPECT_EQ(stars[i].table.model, expected.model);
    const std::vector<MeasuredLine> got = table_rows(stars[i].table);
    const std::vector<MeasuredLine> want = table_rows(expected);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t r = 0; r < got.size(); ++r) {
      EXPECT_EQ(got[r].row, want[r].row);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(got[r].columns[k], want[r].columns[k]);
    }
  }
  EXPECT_EQ(stars[0].name, "A");
  EXPECT_EQ(stars[1].passed_over, 1U);
}

}  // namespace
// Every star of a wide table read as its own column alone, row by row; and
// the stars read side by side on several threads give exactly what one thread
// gives: each star's rows, values and texts, errors in their order, and the
// rows passed over. The table holds every fault a star's reading meets: a
// cell no session reads, a species that cannot be read, a row without a
// wavelength, one with more cells than the header, empty cells, and a quoted
// cell left open at the end.
TEST(DelimitedTable, StarsReadSideBySideAsOneThreadReadsThem) {
  TableOptions options = tolerance();
  options.section = SectionKind::aver;
  constexpr int star_count = 23;
  std::vector<std::string> lines;
  std::string header = "wl,species,tol";
  for (int i = 0; i < star_count; ++i) header += ",S" + std::to_string(i);
  lines.push_back(header);
  const char* const shared[] = {"492.39,26.1,0.02",  "501.844,Fe I,",     "438.355,26.0,0.01", ",26.0,0.01",
                                "404.58,Xx IX,0.01", "517.268,12.0,0.03", "517.268,12.0,0.03"};
  for (int row = 0; row < 40; ++row) {
    std::string line = shared[row % 7];
    for (int i = 0; i < star_count; ++i) {
      const int pick = (row * 7 + i * 3) % 11;
      line += pick == 0   ? std::string(",")
              : pick == 1 ? std::string(",x1")
                          : "," + std::to_string(10 + pick + row) + ".5";
    }
    if (row == 17) line += ",1,2";  // more cells than the header names
    lines.push_back(line);
  }
  lines.push_back("\"492.0,26.1,0.01,5");  // left open
  const auto read_each = [&](std::size_t threads) {
    DelimitedTableReader reader("t", options, TableLayout::csv, DelimitedTableReader::EachStar{});
    for (std::size_t i = 0; i < lines.size(); ++i) reader.line(i + 1, lines[i]);
    return reader.finish_each(threads);
  };
  const std::vector<DelimitedTableReader::StarTable> one = read_each(1);
  ASSERT_EQ(one.size(), std::size_t{star_count});
  // The table is what it is meant to be: rows, faults and empty cells in every star.
  for (const DelimitedTableReader::StarTable& star : one) {
    EXPECT_NE(star.rows, 0U) << star.name;
    EXPECT_NE(star.passed_over, 0U) << star.name;
    EXPECT_NE(errors_of(star.table).find("is not a number a session would read"), std::string::npos) << star.name;
    EXPECT_NE(errors_of(star.table).find("cells where the header row"), std::string::npos) << star.name;
    EXPECT_NE(errors_of(star.table).find("a quoted cell is not closed"), std::string::npos) << star.name;
  }
  for (const std::size_t threads : {2U, 5U, 12U, 40U}) {
    SCOPED_TRACE(threads);
    const std::vector<DelimitedTableReader::StarTable> side = read_each(threads);
    ASSERT_EQ(side.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      SCOPED_TRACE(one[i].name);
      EXPECT_EQ(side[i].name, one[i].name);
      EXPECT_EQ(side[i].rows, one[i].rows);
      EXPECT_EQ(side[i].passed_over, one[i].passed_over);
      EXPECT_EQ(errors_of(side[i].table), errors_of(one[i].table));
      const std::vector<MeasuredLine> got = table_rows(side[i].table);
      const std::vector<MeasuredLine> want = table_rows(one[i].table);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t r = 0; r < got.size(); ++r) {
        EXPECT_EQ(got[r].row, want[r].row);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[r].WLOBS), std::bit_cast<std::uint32_t>(want[r].WLOBS));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[r].WLTOL), std::bit_cast<std::uint32_t>(want[r].WLTOL));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[r].EW), std::bit_cast<std::uint32_t>(want[r].EW));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[r].CODE1), std::bit_cast<std::uint32_t>(want[r].CODE1));
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(got[r].columns[k], want[r].columns[k]);
          EXPECT_EQ(got[r].written[k], want[r].written[k]);
        }
      }
    }
  }
  // And one thread's star is the star read alone.
  TableOptions alone = options;
  alone.star = one[7].name;
  DelimitedTableReader single("t", TableUse::build, alone, TableLayout::csv);
  for (std::size_t i = 0; i < lines.size(); ++i) single.line(i + 1, lines[i]);
  const LineTable expected = single.finish();
  EXPECT_EQ(errors_of(one[7].table), errors_of(expected));
  EXPECT_EQ(table_rows(one[7].table).size(), table_rows(expected).size());
}

}  // namespace ewdeck::tools
