// How a table's layout is told from its first lines: one layout that reads
// them is taken, two are named, and whatever reads as none is the own format,
// so that a malformed own table is read, and named, as it always was.
#include "tools/table/table_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_lines.h"

namespace ewdeck::tools {
namespace {

using test_support::split_lines;

TEST(TableLayout, TellsTheLayoutFromTheFirstLines) {
  struct Case {
    std::string text;
    std::optional<TableLayout> layout;
    std::string candidates;  // when none
  };
  const std::string f10 = "    4923.9      26.1     2.891    -1.320                           613";
  const std::vector<Case> cases{
      {"wl,species,ew\n1,2,3\n", TableLayout::csv, ""},
      {"\xEF\xBB\xBFWavelength , Code,EW\r\n", TableLayout::csv, ""},
      {"\n\n\"wave\",species\n", TableLayout::csv, ""},
      {"lambda\tspecies\tew\n", TableLayout::tsv, ""},
      {"title\n" + f10 + "\n\n" + f10 + "\r\n", TableLayout::fixed10, ""},
      // A title that reads as a row is no title: rows of the own format, perhaps.
      {f10 + "\n" + f10 + "\n", TableLayout::own, ""},
      {"title only\n", TableLayout::own, ""},
      {"title\n" + f10 + "\n438.355 0.01 45.2 26.0\n", TableLayout::own, ""},
      {"star X\nprof\n438.355 0.01 45.2 26.0\n", TableLayout::own, ""},
      {"# a comment\nwl,species,ew\n", TableLayout::own, ""},  // a comment first: no header row
      {"wavelength\n", TableLayout::own, ""},                  // one cell is no header of columns
      {"", TableLayout::own, ""},
      {"Prof lines\n" + f10 + "\n", std::nullopt, "own or fixed10"},
      {"wl\t,wl\n", std::nullopt, "csv or tsv"},
      {"wl,species\nstar X\n", std::nullopt, "own or csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LayoutGuess guess = detect_layout(split_lines(c.text));
    EXPECT_EQ(guess.layout, c.layout);
    EXPECT_EQ(guess.candidates, c.candidates);
  }
}

TEST(TableLayout, NamesAndWords) {
  for (const TableLayout layout : {TableLayout::own, TableLayout::csv, TableLayout::tsv, TableLayout::fixed10}) {
    EXPECT_EQ(layout_named(layout_name(layout)), layout);
  }
  for (const std::string_view word : {"", "CSV", "fixed", "own "}) EXPECT_EQ(layout_named(word), std::nullopt) << word;
}

}  // namespace
}  // namespace ewdeck::tools
