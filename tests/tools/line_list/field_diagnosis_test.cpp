// Why a line-list record is unreadable: the field the record layer stops at,
// its columns, its characters and the reason; and the words for each reason
// the record layer gives.
#include "tools/line_list/field_diagnosis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/line_list_record.h"
#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/shown_text.h"

namespace ewdeck::tools {
namespace {

using test_support::good_record;
using test_support::planted;

struct Fault {
  std::string record;
  std::string line;  // the diagnostic for record 7 of "lines.dat"
};

TEST(FieldDiagnosis, EachKindOfUnreadableField) {
  const std::string good = good_record();
  const Fault faults[] = {
      {planted(good, 1, "  400.00.00"), "lines.dat:7:1-11: error: WL '  400.00.00': a second point"},
      {planted(good, 25, "   12345.6x8"), "lines.dat:7:25-36: error: E '   12345.6x8': the letter x"},
      {planted(good, 12, " -1.23\t"), "lines.dat:7:12-18: error: GFLOG ' -1.23\\t': a tab after the first character"},
      {planted(good, 53, "      3.5E38"),
       "lines.dat:7:53-64: error: EP '      3.5E38': a value too large for single precision"},
      {planted(good, 110, "******"),
       "lines.dat:7:110-115: error: X1 '******': asterisks: the value did not fit its field when it was written"},
      {planted(good, 103, "1."), "lines.dat:7:103-104: error: NBLO '1.': a point in an integer field"},
      {planted(good, 145, "  1D2"), "lines.dat:7:145-149: error: LANDE '  1D2': the letter D"},
      {planted(good, 116,
               " \x01"
               "2"),
       "lines.dat:7:116-118: error: ISO2 ' \\x012': a control character"},
      {planted(good, 19, "+-26.0"), "lines.dat:7:19-24: error: CODE '+-26.0': a second sign"},
      {planted(good, 37,
               " 2.\xe9"
               "5"),
       "lines.dat:7:37-41: error: XJ ' 2.\\xE95': the byte 0xE9"},
      {planted(good, 1, "  400'0000"), "lines.dat:7:1-11: error: WL '  400\\'00000': the character '"},
      {planted(good, 81, " 8.1.2"), "lines.dat:7:81-86: error: GAMMAR ' 8.1.2': a second point"},
      {planted(good, 155, "  -1-2"), "lines.dat:7:155-160: error: ISOSHIFT '  -1-2': a sign after the digits"},
      {planted(good, 119, "1E2E3 "), "lines.dat:7:119-124: error: X2 '1E2E3 ': a second exponent letter"},
      {planted(good, 161, "INFX  "),
       "lines.dat:7:161-166: error: ALPHA 'INFX  ': a word other than Inf, Infinity or NaN"},
      {planted(good, 87, "1E+-2 "), "lines.dat:7:87-92: error: GAMMAS '1E+-2 ': a second exponent sign"},
      {planted(good, 93, "1E2-3 "), "lines.dat:7:93-98: error: GAMMAW '1E2-3 ': a sign inside the exponent"},
      {planted(good, 107, " \t5"), "lines.dat:7:107-109: error: ISO1 ' \\t5': a tab"},
      {planted(good, 105, "--"), "lines.dat:7:105-106: error: NBUP '--': a second sign"},
      {planted(good, 150, "*****"),
       "lines.dat:7:150-154: error: LANDEG '*****': asterisks: the value did not fit its field when it was written"},
      {planted(good, 155, " 1 2 *"), "lines.dat:7:155-160: error: ISOSHIFT ' 1 2 *': an asterisk"},
      // A comma ends ISO1 early and consumes itself: X1 is then cut one column to the left.
      {planted(good, 107, "5,6"), "lines.dat:7:109-114: error: X1 '6-0.05': a point in the exponent"},
      // Only the characters the record holds belong to the field.
      {"x", "lines.dat:7:1-1: error: WL 'x': the letter x"},
      {good.substr(0, 160) + "0.x", "lines.dat:7:161-163: error: ALPHA '0.x': the letter x"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.line);
    const std::optional<FieldDiagnosis> diagnosis = diagnose_line_list_record(fault.record);
    ASSERT_TRUE(diagnosis.has_value());
    EXPECT_EQ(diagnostic_line("lines.dat", 7, *diagnosis), fault.line);
  }
}

// Echoed text is cut after 40 characters, with the full length after it, so
// that one diagnostic stays one short line; escapes do not count as cut.
TEST(FieldDiagnosis, EchoedTextIsCapped) {
  struct Case {
    std::string text;
    std::string quoted;
    std::string capped;
  };
  const std::string forty(40, '1');
  const std::vector<Case> cases{
      {"", "''", ""},
      {"438.355", "'438.355'", "438.355"},
      {forty, "'" + forty + "'", forty},
      {forty + "2", "'" + forty + "'... (41 characters)", forty + "... (41 characters)"},
      {std::string(100000, '9'), "'" + std::string(40, '9') + "'... (100000 characters)",
       std::string(40, '9') + "... (100000 characters)"},
      {std::string(39, 'a') + "\t" + "tail", "'" + std::string(39, 'a') + "\\t'... (44 characters)",
       std::string(39, 'a') + "\\t... (44 characters)"},
      {std::string(39, 'a') + "\x01", "'" + std::string(39, 'a') + "\\x01'", std::string(39, 'a') + "\\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(shown_text(c.text), c.quoted);
    EXPECT_EQ(shown_text(c.text, false), c.capped);
  }
  EXPECT_EQ(warning_line("lines.dat", 3, "the last record has no line feed"),
            "lines.dat:3: warning: the last record has no line feed");
  EXPECT_EQ(counted(1, "column", "columns"), "1 column");
  EXPECT_EQ(counted(0, "column", "columns"), "0 columns");
  EXPECT_EQ(counted(4, "column", "columns"), "4 columns");
}

TEST(FieldDiagnosis, RecordsThatReadHaveNone) {
  const std::string good = good_record();
  const std::string readable[] = {
      good,
      planted(good, 12, "\t-1.234"),  // a leading tab is skipped
      planted(good, 1, "    4.0E+02"),
      planted(good, 161, " -    "),         // a sign alone reads 0
      planted(good, 43, "1.2.3*x\t\x01!"),  // text fields take anything
      good.substr(0, 150),
      good + "trailing columns nothing reads: x.y.z",
      planted(good, 1, "        NaN"),
      planted(good, 19, "  -inf"),
      planted(good, 53, "     1.0E-40"),  // subnormal, no error
  };
  for (const std::string& record : readable) {
    EXPECT_FALSE(diagnose_line_list_record(record).has_value()) << record;
  }
}

// Each reason in words, by the fields that give it: the words are the
// reason's own, and the character they show is the one the decoder names.
TEST(FieldDiagnosis, WordsForEachReason) {
  struct Case {
    std::string_view field;
    bool integer;  // else F with no decimals
    std::string_view words;
  };
  const Case cases[] = {
      {"  ****", true, "asterisks: the value did not fit its field when it was written"},
      {"\t**", false, "asterisks: the value did not fit its field when it was written"},
      {" ** 1", false, "an asterisk"},
      {"12x", true, "the letter x"},
      {"1.5Z", false, "the letter Z"},
      {"1_0", true, "the character _"},
      {"1'0", false, "the character '"},
      {"1\t2", true, "a tab"},
      {"1\t2", false, "a tab after the first character"},
      {"1\x01", true, "a control character"},
      {"1.5\x7f", false, "a control character"},
      {"1\xe9", true, "the byte 0xE9"},
      {"2.\xff", false, "the byte 0xFF"},
      {"5-", true, "a sign after the digits"},
      {"+-5", true, "a second sign"},
      {"--1", false, "a second sign"},
      {"1.0", true, "a point in an integer field"},
      {"2147483648", true, "a value outside the 32-bit integer range"},
      {"-2147483649", true, "a value outside the 32-bit integer range"},
      {"99999999999", true, "a value outside the 32-bit integer range"},
      {"1..5", false, "a second point"},
      {"1.5E2.0", false, "a point in the exponent"},
      {"1E2E3", false, "a second exponent letter"},
      {"1.5E+-2", false, "a second exponent sign"},
      {"1.5E2-3", false, "a sign inside the exponent"},
      {"infin", false, "a word other than Inf, Infinity or NaN"},
      {"-nana", false, "a word other than Inf, Infinity or NaN"},
      {"3.4028236E38", false, "a value too large for single precision"},
      {"3.40282357E38", false, "a value too large for single precision"},
      {"1E39", false, "a value too large for single precision"},
      {"340282356779733661637539395458142568448", false, "a value too large for single precision"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field));
    std::int32_t integer = 0;
    float real = 0.0F;
    const textio::FieldResult result =
        c.integer ? textio::decode_integer(c.field, integer) : textio::decode_real(c.field, 0, real);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(reason_words(result.error, result.character), c.words);
  }
  // Fields at the edges of the ranges that read.
  std::int32_t integer = 0;
  float real = 0.0F;
  EXPECT_TRUE(textio::decode_integer("2147483647", integer).ok());
  EXPECT_TRUE(textio::decode_integer("-2147483648", integer).ok());
  EXPECT_TRUE(textio::decode_real("3.4028235E38", 0, real).ok());
}

// Every refusal has words, and the words of a stray character show the very
// character at the place the decoder names: every text of a small alphabet
// that can fool a number, at random lengths.
TEST(FieldDiagnosis, EveryRefusalHasWordsForItsCharacter) {
  constexpr std::string_view alphabet = " 0123456789.+-eEdDqQinfatyINFATYxX*\t\x01\xe9";
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  for (int n = 0; n < 300000; ++n) {
    std::string field(length(random), ' ');
    for (char& c : field) c = alphabet[pick(random)];
    std::int32_t integer = 0;
    float real = 0.0F;
    for (const textio::FieldResult result :
         {textio::decode_integer(field, integer), textio::decode_real(field, 3, real)}) {
      if (result.ok()) continue;
      const char* const end = field.data() + field.size();
      ASSERT_TRUE(result.stop >= field.data() && result.stop <= end) << '\'' << field << '\'';
      const char at = result.stop != end ? *result.stop : '\0';
      ASSERT_EQ(result.character, at) << '\'' << field << '\'';
      const std::string words = reason_words(result.error, result.character);
      ASSERT_FALSE(words.empty()) << '\'' << field << '\'';
      if (result.error == textio::DecodeError::stray_character) {
        // Blanks are skipped everywhere and digits always read, so neither is ever a stray character.
        ASSERT_NE(at, ' ') << '\'' << field << '\'';
        ASSERT_FALSE(at >= '0' && at <= '9') << '\'' << field << '\'';
      }
    }
  }
}

// Whole records with random faults: a diagnosis exactly when the search's
// read fails, and the field it names is one the record layer refuses on its
// own while every field before it reads.
TEST(FieldDiagnosis, NamesTheFieldTheRecordLayerStopsAt) {
  const std::string good = good_record();
  constexpr std::string_view faults = ".,x*\t-+E ";
  std::mt19937 random(166);
  std::uniform_int_distribution<std::size_t> column(0, good.size() - 1);
  std::uniform_int_distribution<std::size_t> fault(0, faults.size() - 1);
  deck::RunState s;
  const deck::RecordTargets targets(s);
  std::vector<textio::FieldCode> value_codes;  // by variable
  for (const textio::FieldCode& code : deck::line_list_layout) {
    if (code.consumes_value()) value_codes.push_back(code);
  }
  int diagnosed = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string record = good;
    for (int k = 0; k < 3; ++k) record[column(random)] = faults[fault(random)];
    const bool reads = textio::decode_record(record, deck::line_list_layout, targets.targets()).ok();
    const std::optional<FieldDiagnosis> diagnosis = diagnose_line_list_record(record);
    ASSERT_EQ(diagnosis.has_value(), !reads) << record;
    if (!diagnosis) continue;
    ++diagnosed;
    const auto before = targets.targets().first(diagnosis->variable);
    EXPECT_TRUE(textio::decode_record(record, deck::line_list_layout, before).ok()) << record;
    EXPECT_EQ(record.substr(diagnosis->first_column - 1, diagnosis->text.size()), diagnosis->text);
    // Its characters, decoded alone by the field's own decoder, are refused for the same reason.
    const textio::FieldCode& code = value_codes.at(diagnosis->variable);
    std::int32_t integer = 0;
    float real = 0.0F;
    const textio::FieldResult alone = code.kind == textio::FieldKind::integer
                                          ? textio::decode_integer(diagnosis->text, integer)
                                          : textio::decode_real(diagnosis->text, code.digits, real);
    ASSERT_FALSE(alone.ok()) << record;
    EXPECT_EQ(reason_words(alone.error, alone.character), diagnosis->reason) << record;
  }
  EXPECT_GT(diagnosed, 1000);  // the faults really were planted in numeric fields
}

}  // namespace
}  // namespace ewdeck::tools
