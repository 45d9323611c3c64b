// The rows of a listing as CSV and JSON Lines: quoting, escaping, bytes that
// are not UTF-8, numbers, and the header of an empty listing.
#include "tools/listing/listing_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <string_view>

namespace ewdeck::tools {
namespace {

// Drives ListingWriter into string streams and compares the complete output byte for byte, line
// ends included. A test builds a writer on a fresh stream, adds a row's cells from left to right
// in the order of the column names, then closes the row with end_row; finish ends the listing. Two
// tables pair each input with its CSV and its JSON form, so a change to one format shows beside
// the other. The names below become the CSV header and the keys of the JSON objects.
constexpr std::array<std::string_view, 2> columns{"record", "label"};

// One row of a record number and a text cell, in `format`.
std::string one_row(ListingFormat format, std::string_view label) {
  std::ostringstream out;
  ListingWriter writer(out, format, columns);
  // The explicit type picks the overload for integers; the other overload of number takes a
  // field's text, as the number cells below use it.
  writer.number(std::uint64_t{7}).text(label);
  writer.end_row();
  writer.finish();
  return out.str();
}

// The expected CSV carries the leading "7," and the closing CR LF, and the expected JSON carries
// its own quotes, so both are compared without further editing.
struct TextCase {
  std::string_view label;
  std::string_view csv;   // the data row, without the header
  std::string_view json;  // the value of "label"
};

using namespace std::string_view_literals;

// A comma, a quote, CR or LF puts a CSV cell in quotes, with inner quotes doubled; a tab does not.
// A byte outside valid UTF-8 becomes four characters of text, so E9 gives \xE9 in CSV, and JSON
// doubles that backslash so that a parser gets the same text back. The sv suffix keeps the NUL and
// what follows it in the label. The literal before "A" is split because A is a hex digit and would
// otherwise join the escape.
const TextCase text_cases[] = {
    {"a5F", "7,a5F\r\n", "\"a5F\""},
    {"", "7,\r\n", "\"\""},
    {"a,b", "7,\"a,b\"\r\n", "\"a,b\""},
    {"say \"hi\"", "7,\"say \"\"hi\"\"\"\r\n", "\"say \\\"hi\\\"\""},
    {"\"", "7,\"\"\"\"\r\n", "\"\\\"\""},
    {"two\nlines", "7,\"two\nlines\"\r\n", "\"two\\u000Alines\""},
    {"cr\r", "7,\"cr\r\"\r\n", "\"cr\\u000D\""},
    {"tab\there", "7,tab\there\r\n", "\"tab\\u0009here\""},
    {"back\\slash", "7,back\\slash\r\n", "\"back\\\\slash\""},
    {"del\x7f", "7,del\x7f\r\n", "\"del\\u007F\""},
    {"nul\0!"sv, "7,nul\\x00!\r\n", "\"nul\\u0000!\""},
    // Valid UTF-8 passes as it is; other bytes above 0x7E become \xNN.
    {"\xC3\xA9t\xC3\xA9", "7,\xC3\xA9t\xC3\xA9\r\n", "\"\xC3\xA9t\xC3\xA9\""},
    {"\xE2\x82\xAC", "7,\xE2\x82\xAC\r\n", "\"\xE2\x82\xAC\""},
    {"\xF0\x9F\x98\x80", "7,\xF0\x9F\x98\x80\r\n", "\"\xF0\x9F\x98\x80\""},
    {"\xE9t\xE9", "7,\\xE9t\\xE9\r\n", "\"\\\\xE9t\\\\xE9\""},
    {"\xFF\xFE", "7,\\xFF\\xFE\r\n", "\"\\\\xFF\\\\xFE\""},
    {"\xC3", "7,\\xC3\r\n", "\"\\\\xC3\""},                                                  // cut short
    {"\xC0\xAF", "7,\\xC0\\xAF\r\n", "\"\\\\xC0\\\\xAF\""},                                  // overlong
    {"\xED\xA0\x80", "7,\\xED\\xA0\\x80\r\n", "\"\\\\xED\\\\xA0\\\\x80\""},                  // a surrogate
    {"\xF4\x90\x80\x80", "7,\\xF4\\x90\\x80\\x80\r\n", "\"\\\\xF4\\\\x90\\\\x80\\\\x80\""},  // above U+10FFFF
    {"\xE2\x82"
     "A",
     "7,\\xE2\\x82A\r\n", "\"\\\\xE2\\\\x82A\""},  // a lead byte without its tail
    {"x,\xE9", "7,\"x,\\xE9\"\r\n", "\"x,\\\\xE9\""},
};

TEST(ListingWriter, TextCells) {
  for (const TextCase& c : text_cases) {
    EXPECT_EQ(one_row(ListingFormat::csv, c.label), "record,label\r\n" + std::string(c.csv)) << c.label;
    // JSON has no header line: the column names are repeated as keys in the row itself.
    EXPECT_EQ(one_row(ListingFormat::json, c.label), "{\"record\":7,\"label\":" + std::string(c.json) + "}\n")
        << c.label;
  }
}

// Unlike TextCase, the expected CSV here is the bare cell; the test adds the header and the line
// end.
struct NumberCellCase {
  std::string_view field;
  std::string_view csv;
  std::string_view json;
};

// Blanks around the field are dropped in both formats. CSV then keeps the field's own spelling,
// while JSON rewrites it where its grammar demands: "  .5" is .5 in CSV and 0.5 in JSON. A blank
// field is an empty cell or null, and a field that is no number, such as 17550.1.0, becomes a JSON
// string.
const NumberCellCase number_cell_cases[] = {
    {"  438.3545", "438.3545", "438.3545"},
    {"   -1.220 ", "-1.220", "-1.220"},
    {"  .5", ".5", "0.5"},
    {" +3", "+3", "3"},
    {"1.e5", "1.e5", "1.0e5"},
    {"   ", "", "null"},
    {"", "", "null"},
    {"  NaN", "NaN", "\"NaN\""},
    {"17550.1.0", "17550.1.0", "\"17550.1.0\""},
    {"1,5", "\"1,5\"", "\"1,5\""},
    {"1\xE9", "1\\xE9", "\"1\\\\xE9\""},
};

TEST(ListingWriter, NumberCells) {
  constexpr std::array<std::string_view, 1> value{"value"};
  for (const NumberCellCase& c : number_cell_cases) {
    std::ostringstream csv;
    ListingWriter csv_writer(csv, ListingFormat::csv, value);
    // No finish here: the header and the complete row must already be in the stream once end_row
    // returns.
    csv_writer.number(c.field).end_row();
    EXPECT_EQ(csv.str(), "value\r\n" + std::string(c.csv) + "\r\n") << c.field;
    std::ostringstream json;
    ListingWriter json_writer(json, ListingFormat::json, value);
    json_writer.number(c.field).end_row();
    EXPECT_EQ(json.str(), "{\"value\":" + std::string(c.json) + "}\n") << c.field;
  }
}

TEST(ListingWriter, EmptyListingIsHeaderAloneInCsvAndNothingInJson) {
  for (const auto& [format, expected] :
       {std::pair{ListingFormat::csv, "record,label\r\n"sv}, std::pair{ListingFormat::json, ""sv}}) {
    std::ostringstream out;
    ListingWriter writer(out, format, columns);
    EXPECT_EQ(out.str(), "") << "nothing before the listing begins";
    writer.finish();
    // The second call must add nothing, or the CSV header would appear twice.
    writer.finish();
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(writer.rows(), 0U);
  }
}

// Two rows through one writer show that the header comes once and that no cell, comma or brace of
// the first row leaks into the second.
TEST(ListingWriter, RowsFollowOneHeaderAndNoneBuildsOnTheLast) {
  constexpr std::array<std::string_view, 4> three{"row", "code", "outcome", "taken"};
  std::ostringstream csv;
  std::ostringstream json;
  for (auto* out : {&csv, &json}) {
    ListingWriter writer(*out, out == &csv ? ListingFormat::csv : ListingFormat::json, three);
    writer.number(std::uint64_t{6}).number(" 26.0").text("found, record 1").boolean(true);
    writer.end_row();
    // The largest 64-bit unsigned value must keep all its digits, which a detour through double
    // would lose. The cell from none is empty in CSV and null in JSON, but still holds its
    // column's place.
    writer.number(std::uint64_t{18446744073709551615U}).none().text("not found").boolean(false);
    writer.end_row();
    writer.finish();
    // The CSV header is not counted as a row.
    EXPECT_EQ(writer.rows(), 2U);
  }
  EXPECT_EQ(csv.str(),
            "row,code,outcome,taken\r\n"
            "6,26.0,\"found, record 1\",true\r\n"
            "18446744073709551615,,not found,false\r\n");
  EXPECT_EQ(json.str(),
            "{\"row\":6,\"code\":26.0,\"outcome\":\"found, record 1\",\"taken\":true}\n"
            "{\"row\":18446744073709551615,\"code\":null,\"outcome\":\"not found\",\"taken\":false}\n");
}

// Blanks and parentheses need no quotes, a comma does. With no rows added, finish alone writes the
// header.
TEST(ListingWriter, ColumnNamesAreQuotedInCsvWhenTheyNeedIt) {
  constexpr std::array<std::string_view, 2> named{"wl (A)", "a,b"};
  std::ostringstream out;
  ListingWriter writer(out, ListingFormat::csv, named);
  writer.finish();
  EXPECT_EQ(out.str(), "wl (A),\"a,b\"\r\n");
}

}  // namespace
}  // namespace ewdeck::tools
