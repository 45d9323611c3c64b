// The tools' diagnostic lines, as editors and scripts read them: the place,
// the severity, the message, and nothing more.
#include "tools/line_list/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "tools/line_list/field_diagnosis.h"

namespace ewdeck::tools {
namespace {

// Compares whole strings, so one changed space or colon fails a test. file_line and field_place
// build the place that opens a message, while diagnostic_line and warning_line give place,
// severity and message in one call. Path display and counted nouns are checked separately, and the
// tests share no state.
TEST(Diagnostics, LinesNameThePlaceAndTheSeverity) {
  struct Case {
    std::string_view place;
    Severity severity;
    std::string_view message;
    std::string_view line;
  };
  // Empty parts keep their separators: an empty message leaves "warning: " with its trailing
  // space, and an empty place leaves a leading colon.
  const Case cases[] = {
      {"night.tab:12", Severity::error, "4 columns where 3", "night.tab:12: error: 4 columns where 3"},
      {"inplines.dat:7", Severity::warning, "a line entry cut short",
       "inplines.dat:7: warning: a line entry cut short"},
      {"night.tab", Severity::error, "no measured lines", "night.tab: error: no measured lines"},
      {"a b:c.tab:1", Severity::warning, "", "a b:c.tab:1: warning: "},
      {"", Severity::error, "x", ": error: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(diagnostic(c.place, c.severity, c.message), c.line);
}

TEST(Diagnostics, PlacesCountFromTheFileName) {
  EXPECT_EQ(file_line("lines.dat", 1), "lines.dat:1");
  EXPECT_EQ(file_line("dir/lines.dat", 1000000), "dir/lines.dat:1000000");
  // The largest 64-bit number would print as -1 if it passed through a signed type.
  EXPECT_EQ(file_line("x", std::numeric_limits<std::uint64_t>::max()), "x:18446744073709551615");

  FieldDiagnosis diagnosis;
  diagnosis.variable = 2;  // CODE
  // Both ends are included: 19 to 24 is six columns, the length of the text below, whose leading
  // blanks must show inside the quotes.
  diagnosis.first_column = 19;
  diagnosis.last_column = 24;
  diagnosis.text = "  2x00";
  diagnosis.reason = "the letter x";
  EXPECT_EQ(field_place("lines.dat", 7, diagnosis), "lines.dat:7:19-24");
  EXPECT_EQ(diagnostic_line("lines.dat", 7, diagnosis), "lines.dat:7:19-24: error: CODE '  2x00': the letter x");
  EXPECT_EQ(warning_line("lines.dat", 40, "an end-of-file mark"), "lines.dat:40: warning: an end-of-file mark");
}

// Paths as messages show them: every "." and ".." part and doubled slash
// gone, the rest of the name byte for byte.
TEST(Diagnostics, PathsAreShownLexicallyNormalised) {
  struct Case {
    std::string_view path;
    std::string_view shown;
  };
  // In "/a/../../..//d" the first ".." cancels "a" and the other two are dropped at the root,
  // giving "/d". A relative path has no root to stop at, so "../../y" keeps both. A path with
  // nothing left shows as ".", while "..." and "..b" are ordinary names.
  const Case cases[] = {
      {"/home/me/night/night.txt", "/home/me/night/night.txt"},
      {"/home/me/night/../lists/list.dat", "/home/me/lists/list.dat"},
      {"/home/me/./night//night.txt", "/home/me/night/night.txt"},
      {"//home///me/night.txt", "/home/me/night.txt"},
      {"/a/b/c/../../d", "/a/d"},
      {"/a/../../..//d", "/d"},
      {"/..", "/"},
      {"/", "/"},
      {"/a/b/..", "/a"},
      {"/a/b/.", "/a/b"},
      {"/a/...", "/a/..."},
      {"/a/..b/.c", "/a/..b/.c"},
      {"/a b/ c /d\\e", "/a b/ c /d\\e"},
      {"night.txt", "night.txt"},
      {"./night.txt", "night.txt"},
      {"../x/../y", "../y"},
      {"../../y", "../../y"},
      {"a/..", "."},
      {"", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_path(c.path), c.shown) << c.path;
}

TEST(Diagnostics, CountsTakeTheirNounsNumber) {
  struct Case {
    std::uint64_t n;
    std::string_view text;
  };
  // Only exactly one is singular: zero, 11 and 1000001 take the plural, whatever their last digit.
  const Case cases[] = {{0, "0 rows"}, {1, "1 row"}, {2, "2 rows"}, {11, "11 rows"}, {1000001, "1000001 rows"}};
  for (const Case& c : cases) EXPECT_EQ(counted(c.n, "row", "rows"), c.text);
  // The two forms may be whole phrases, so the verb changes along with its noun.
  EXPECT_EQ(counted(1, "record matches", "records match"), "1 record matches");
  EXPECT_EQ(counted(3, "record matches", "records match"), "3 records match");
}

}  // namespace
}  // namespace ewdeck::tools
