/*
 * Checks the reading of fixed-column records, from a single field up to records of a file. The
 * first tests decode one integer or real field at a time, with the values accepted and the reason
 * and place of each refusal. The next ones walk a field list over a record, where commas, short
 * records and text widths decide which characters a field gets, and try this on a full line-list
 * record. The last ones read through an open unit, where a refusal becomes a fatal error and the
 * end of the file is an outcome or an error as the caller chooses.
 */
#include "textio/input_editing.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/files.h"
#include "textio/field_list.h"
#include "textio/fixed_text.h"
#include "textio/io_error.h"
#include "textio/units.h"

namespace ewdeck::textio {
namespace {

using namespace std::string_view_literals;

RecordResult decode(std::string_view record, FieldList fields, std::initializer_list<InTarget> targets) {
  // The span points into the array behind the braces, which lives only until the end of the
  // statement with the call. That covers the decoding, but the span must not be kept any longer.
  return decode_record(record, fields, std::span<const InTarget>(targets.begin(), targets.size()));
}

// ---------------------------------------------------------------- integers

struct IntegerCase {
  std::string_view field;
  std::int32_t expected;
};

TEST(IntegerField, BlanksAnywhereSignAndRange) {
  // Blanks drop out wherever they stand, so " 1 2 " is 12, and a field without digits is 0. The
  // lowest value is written as a difference because 2147483648 by itself does not fit an int.
  const IntegerCase cases[] = {
      {" 1 2 ", 12},
      {"  -  5", -5},
      {"+7", 7},
      {"- 1 0", -10},
      {"", 0},
      {"     ", 0},
      {"-", 0},
      {"  + ", 0},
      {"0000000000002147483647", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-0", 0},
  };
  for (const auto& c : cases) {
    // A start value that no case expects: a blank field has to store 0, not leave the variable as
    // it was.
    std::int32_t value = 99;
    EXPECT_EQ(decode_integer(c.field, value).error, DecodeError::none) << '"' << c.field << '"';
    EXPECT_EQ(value, c.expected) << '"' << c.field << '"';
  }
}

TEST(IntegerField, ConversionErrorsLeaveTheVariable) {
  // The range cases begin one past each limit, 2147483648 and -2147483649. A blank between digits
  // is fine, but a tab is refused wherever it stands.
  const std::string_view cases[] = {
      "1.0", "  1.", "1E2",   "1D2",        "A",           "  x  ",       "0x1F",
      "1F",  "1_0",  "\t12",  "12\t",       "1\t2",        "5-",          "--5",
      "+-5", "1 -2", "*****", "2147483648", "-2147483649", "99999999999", "-99999999999999999999",
  };
  for (const auto field : cases) {
    std::int32_t value = 99;
    EXPECT_NE(decode_integer(field, value).error, DecodeError::none) << '"' << field << '"';
    EXPECT_EQ(value, 99) << '"' << field << '"';
  }
}

// ---------------------------------------------------------------- reals

struct RealCase {
  std::string_view field;
  unsigned digits;
  float expected;
};

TEST(RealField, ImpliedDecimalsOnlyWithoutPoint) {
  // Without a point the last d digits are decimals: 15000 at d = 4 is 15000 / 10^4 = 1.5. A
  // written point overrides d, so "15." stays 15. Blanks are dropped before digits are counted,
  // which makes "1 5" at d = 1 read as 1.5.
  const RealCase cases[] = {
      {"     15000", 4, 1.5F},
      {"    1.5000", 4, 1.5F},
      {"   123", 3, 0.123F},
      {"     5", 3, 0.005F},
      {"1 5", 1, 1.5F},
      {"  1 5", 1, 1.5F},
      {"15.", 4, 15.0F},
      {".5", 4, 0.5F},
      {"1.23456789", 4, 1.23456789F},  // digits beyond d still count
      {"   400.0000", 4, 400.0F},
      {"-1.5", 4, -1.5F},
      {"- 1 . 5", 4, -1.5F},
      {"+2.25", 2, 2.25F},
      {"12345.678", 3, 12345.678F},
      {"12345678", 3, 12345.678F},
      {"0.1", 1, 0.1F},
  };
  for (const auto& c : cases) {
    float value = 99.0F;
    EXPECT_EQ(decode_real(c.field, c.digits, value).error, DecodeError::none) << '"' << c.field << '"';
    // Compared without a tolerance: the decode has to give the very float that the compiler makes
    // of the same decimal.
    EXPECT_EQ(value, c.expected) << '"' << c.field << '"';
  }
}

TEST(RealField, ExponentForms) {
  // A sign after the mantissa starts an exponent even without a letter, so "1.5+2" is 150. For
  // "15E2" at d = 1 the implied decimal gives 1.5 first and the exponent then 150; "15-1" goes
  // through 1.5 to 0.15.
  const RealCase cases[] = {
      {"1.5E2", 4, 150.0F},
      {"1.5e2", 4, 150.0F},
      {"1.5D2", 4, 150.0F},
      {"1.5d2", 4, 150.0F},
      {"1.5Q2", 4, 150.0F},
      {"1.5q2", 4, 150.0F},
      {"1.5+2", 4, 150.0F},
      {"1.5E 2", 4, 150.0F},
      {"1.5E+2", 4, 150.0F},
      {"1.5E 0 2", 4, 150.0F},
      {"1.5-2", 4, 0.015F},
      {"1.5E-2", 4, 0.015F},
      {"1.5E - 2", 4, 0.015F},
      {"-1.5-2", 4, -0.015F},
      // The exponent applies after the implied decimals.
      {"15E2", 1, 150.0F},
      {"  15E2", 1, 150.0F},
      {"15-1", 1, 0.15F},
      // An exponent letter without digits is exponent 0.
      {"1.5E", 4, 1.5F},
      {"15E", 1, 1.5F},
      {"1.5E+", 4, 1.5F},
      {"1.5-", 4, 1.5F},
      // Huge exponents saturate instead of overflowing the accumulator.
      {"1E-99999999999999999999", 4, 0.0F},
      {"0E99999999999999999999", 4, 0.0F},
  };
  for (const auto& c : cases) {
    float value = 99.0F;
    EXPECT_EQ(decode_real(c.field, c.digits, value).error, DecodeError::none) << '"' << c.field << '"';
    EXPECT_EQ(value, c.expected) << '"' << c.field << '"';
  }
}

TEST(RealField, NoMantissaDigitIsZero) {
  // Digits of an exponent do not count as mantissa digits: "E5" and "D-3" read as zero and are not
  // refused.
  const std::string_view cases[] = {"", "      ", "-", "  -   ", "+", ".", "-.", "E5", "-E5", ".E5", "e", "D-3"};
  for (const auto field : cases) {
    float value = 99.0F;
    EXPECT_EQ(decode_real(field, 3, value).error, DecodeError::none) << '"' << field << '"';
    EXPECT_EQ(value, 0.0F) << '"' << field << '"';
    EXPECT_FALSE(std::signbit(value)) << '"' << field << '"';  // a sign alone is no value to carry
  }
}

TEST(RealField, LeadingWhiteSpaceSkippedControlCharactersAfterwardsRejected) {
  // White space is skipped only ahead of the first other character. The two tabs before 15000
  // leave 15000 at d = 4, which is 1.5.
  const std::string_view accepted[] = {"\t1.5", " \t 1.5", "\n\v\f\r 1.5", "\t\t15000"};
  for (const auto field : accepted) {
    float value = 0.0F;
    EXPECT_EQ(decode_real(field, 4, value).error, DecodeError::none) << '"' << field << '"';
    EXPECT_EQ(value, 1.5F) << '"' << field << '"';
  }
  // A sign already ends the leading part, so the tab in "-\t1.5" is refused although no digit has
  // come yet. The trailing "\r" shows why a line ending must be gone before a field is decoded.
  const std::string_view rejected[] = {"1.5\t", "1\t.5", "-\t1.5", "1.5 \r", "1.5E\t2", "1\x01", "1.5\x7f"};
  for (const auto field : rejected) {
    float value = 99.0F;
    EXPECT_NE(decode_real(field, 4, value).error, DecodeError::none) << '"' << field << '"';
    EXPECT_EQ(value, 99.0F) << '"' << field << '"';
  }
}

TEST(RealField, InfinityAndNaNWords) {
  // Letter case does not matter, and blanks drop out inside a word as they do between digits.
  const RealCase infinities[] = {
      {"Inf", 4, INFINITY},      {"  inf ", 4, INFINITY},     {"+INF", 4, INFINITY},  {"-inf", 4, -INFINITY},
      {"Infinity", 4, INFINITY}, {"-INFINITY", 4, -INFINITY}, {"i n f", 4, INFINITY},
  };
  for (const auto& c : infinities) {
    float value = 0.0F;
    EXPECT_EQ(decode_real(c.field, c.digits, value).error, DecodeError::none) << '"' << c.field << '"';
    EXPECT_EQ(value, c.expected) << '"' << c.field << '"';
  }
  for (const auto field : {"NaN"sv, "nan"sv, "  NAN  "sv}) {
    float value = 0.0F;
    EXPECT_EQ(decode_real(field, 4, value).error, DecodeError::none) << '"' << field << '"';
    // A NaN compares unequal even to itself, so it cannot be checked with EXPECT_EQ like the
    // infinities.
    EXPECT_TRUE(std::isnan(value)) << '"' << field << '"';
  }
  // Only the whole words count: the beginnings "in" and "infin" are refused, and so are words with
  // a digit or letter too many.
  for (const auto field : {"Infx"sv, "infin"sv, "inf5"sv, "1inf"sv, "nan1"sv, "nana"sv, "-infinityy"sv, "in"sv}) {
    float value = 99.0F;
    EXPECT_NE(decode_real(field, 4, value).error, DecodeError::none) << '"' << field << '"';
  }
}

TEST(RealField, MalformedFieldsAreConversionErrors) {
  const std::string_view cases[] = {
      "**********", "1..5", "1.5.", "1.5E2E3", "1.5E2D3", "1.5E+-2", "1.5-+2", "1.5--2",  "1.5E2-3", "1.5E2.0", "1.5X",
      "1.5F2",      "A",    "0x10", "1_000",   "+-1",     "--1",     "1,5",    "1.5E2 x", "$1.5",    "1.5\xe9",
  };
  for (const auto field : cases) {
    float value = 99.0F;
    EXPECT_NE(decode_real(field, 4, value).error, DecodeError::none) << '"' << field << '"';
    EXPECT_EQ(value, 99.0F) << '"' << field << '"';
  }
}

TEST(RealField, RangeLimits) {
  float value = 99.0F;
  // Too large is an error, too small is not: 1.0E-40 is kept as a subnormal, and -1.0E-50 further
  // down becomes zero without a complaint.
  EXPECT_NE(decode_real("      3.5E38", 3, value).error, DecodeError::none);
  EXPECT_NE(decode_real("-3.5E38", 3, value).error, DecodeError::none);
  EXPECT_NE(decode_real("1E99999999999999999999", 3, value).error, DecodeError::none);
  // One check serves the three refusals above, as none of them may store anything.
  EXPECT_EQ(value, 99.0F);

  ASSERT_EQ(decode_real("3.4028235E38", 3, value).error, DecodeError::none);
  EXPECT_EQ(value, FLT_MAX);
  ASSERT_EQ(decode_real("     1.0E-40", 3, value).error, DecodeError::none);
  EXPECT_EQ(std::fpclassify(value), FP_SUBNORMAL);
  EXPECT_EQ(value, 1.0E-40F);
  ASSERT_EQ(decode_real("-1.0E-50", 3, value).error, DecodeError::none);
  EXPECT_EQ(value, 0.0F);
}

// ---------------------------------------------------------------- why a field is refused

// The reason and the place a refusal names: the character the decode stopped
// at (its index in the field), or the field's end when the value as a whole
// is at fault.
struct RefusalCase {
  std::string_view field;
  DecodeError error;
  // Equal to the field's length when the whole value is at fault; the expected character is then
  // '\0'.
  std::size_t position;
};

TEST(IntegerField, RefusalsNameTheirReasonAndPlace) {
  // Asterisks count as an overflowed field only when nothing but blanks stands beside them; in
  // "*1" and " 1*" the asterisk is a stray character. Out of range stops at the digit that takes
  // the number past 2147483648: the tenth, index 9, in "99999999999". 2147483648 itself is allowed
  // with a minus, so without one it is refused only at the end, position 10.
  const RefusalCase cases[] = {
      {"*****", DecodeError::overflowed_field, 0},
      {"  ** *", DecodeError::overflowed_field, 2},
      {" 1*", DecodeError::stray_character, 2},
      {"*1", DecodeError::stray_character, 0},
      {"\t12", DecodeError::stray_character, 0},
      {"1 x", DecodeError::stray_character, 2},
      {"1E2", DecodeError::stray_character, 1},
      {" 1.0", DecodeError::point_in_integer, 2},
      {"5-", DecodeError::sign_after_digits, 1},
      {"-0 -", DecodeError::sign_after_digits, 3},
      {"+-5", DecodeError::second_sign, 1},
      {"- -", DecodeError::second_sign, 2},
      {"2147483648", DecodeError::integer_out_of_range, 10},
      {"-2147483649", DecodeError::integer_out_of_range, 10},
      {"99999999999", DecodeError::integer_out_of_range, 9},
  };
  for (const auto& c : cases) {
    std::int32_t value = 99;
    const FieldResult result = decode_integer(c.field, value);
    EXPECT_EQ(result.error, c.error) << '"' << c.field << '"';
    // `stop` is a pointer into the caller's characters, not into a copy, so the field's text must
    // outlive the result.
    EXPECT_EQ(result.stop, c.field.data() + c.position) << '"' << c.field << '"';
    EXPECT_EQ(result.character, c.position < c.field.size() ? c.field[c.position] : '\0') << '"' << c.field << '"';
    EXPECT_EQ(value, 99) << '"' << c.field << '"';
  }
}

TEST(RealField, RefusalsNameTheirReasonAndPlace) {
  // Two digits more than max_field_width. The refusal is expected at index max_field_width + 1,
  // the first digit too many, so one digit beyond the width is still taken.
  const std::string digits_beyond_any_field(max_field_width + 2, '1');
  // A wrong word is reported at its first letter, after blanks and sign: index 3 in "  -nana". A
  // sign right after an exponent's sign is a second one; after an exponent digit, as in "1.5E2-3",
  // it has a reason of its own.
  const RefusalCase cases[] = {
      {"**********", DecodeError::overflowed_field, 0},
      {"\t ***", DecodeError::overflowed_field, 2},
      {"1.5*", DecodeError::stray_character, 3},
      {"  ** 1", DecodeError::stray_character, 2},
      {"1.5X", DecodeError::stray_character, 3},
      {"1inf", DecodeError::stray_character, 1},
      {"1.5\x7f", DecodeError::stray_character, 3},
      {"$1.5", DecodeError::stray_character, 0},
      {"1.5\t", DecodeError::tab_after_first_character, 3},
      {"-\t1.5", DecodeError::tab_after_first_character, 1},
      {"+-1", DecodeError::second_sign, 1},
      {" - - 1", DecodeError::second_sign, 3},
      {"1..5", DecodeError::second_point, 2},
      {"1.5.", DecodeError::second_point, 3},
      {"1.5E2.0", DecodeError::point_in_exponent, 5},
      {"1-.5", DecodeError::point_in_exponent, 2},
      {"1.5E2E3", DecodeError::second_exponent_letter, 5},
      {"1.5-2D3", DecodeError::second_exponent_letter, 5},
      {"1.5E+-2", DecodeError::second_exponent_sign, 5},
      {"1.5-+2", DecodeError::second_exponent_sign, 4},
      {"1.5E2-3", DecodeError::sign_inside_exponent, 5},
      {"Infx", DecodeError::not_a_number_word, 0},
      {"  -nana", DecodeError::not_a_number_word, 3},
      {"-infinityy", DecodeError::not_a_number_word, 1},
      {digits_beyond_any_field, DecodeError::too_many_digits, max_field_width + 1},
      {"      3.5E38", DecodeError::real_out_of_range, 12},
      {"1E99999999999999999999", DecodeError::real_out_of_range, 22},
  };
  for (const auto& c : cases) {
    float value = 99.0F;
    const FieldResult result = decode_real(c.field, 4, value);
    EXPECT_EQ(result.error, c.error) << '"' << c.field << '"';
    EXPECT_EQ(result.stop, c.field.data() + c.position) << '"' << c.field << '"';
    EXPECT_EQ(result.character, c.position < c.field.size() ? c.field[c.position] : '\0') << '"' << c.field << '"';
    EXPECT_EQ(value, 99.0F) << '"' << c.field << '"';
  }
  // As many digits as a field can hold still read.
  float value = 0.0F;
  // Zeros keep the value in range whatever the width, so only the count of digits is on trial.
  EXPECT_TRUE(decode_real(std::string(max_field_width + 1, '0'), 0, value).ok());
}

// ---------------------------------------------------------------- the field walk

TEST(FieldWalk, JournalRecordOf400ReadsBack) {
  float WLOBS = 0.0F;
  // 1X passes over column 1, and F10.4 takes columns 2 to 11. The written point makes the 4
  // irrelevant.
  ASSERT_EQ(decode("   400.0000", field_list<"1X,F10.4">, {&WLOBS}).error, DecodeError::none);
  EXPECT_EQ(WLOBS, 400.0F);
}

TEST(FieldWalk, CommaEndsANumericFieldButNotAText) {
  std::int32_t a = 9, b = 9;
  // The comma in column 2 ends the first field and is used up, so the second starts at column 3
  // and reads "23".
  ASSERT_EQ(decode("1,23", field_list<"I2,I2">, {&a, &b}).error, DecodeError::none);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 23);

  // Nothing stands before the comma, so the first field is empty and stores 0.
  ASSERT_EQ(decode(",5", field_list<"I3,I3">, {&a, &b}).error, DecodeError::none);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);

  float x = 0.0F, y = 0.0F;
  // The first field stops after 3 of its 10 columns. The second gets "25", which has no point, so
  // d = 1 makes it 2.5.
  ASSERT_EQ(decode("1.5,25", field_list<"F10.4,F10.1">, {&x, &y}).error, DecodeError::none);
  EXPECT_EQ(x, 1.5F);
  EXPECT_EQ(y, 2.5F);

  FixedText<4> REF;
  // For text the comma is an ordinary character: A4 takes "1,23" and leaves "45" to I2.
  ASSERT_EQ(decode("1,2345", field_list<"A4,I2">, {REF.span(), &a}).error, DecodeError::none);
  EXPECT_EQ(REF.view(), "1,23");
  EXPECT_EQ(a, 45);
}

TEST(FieldWalk, TextAssignmentByWidth) {
  FixedText<80> CARD("x");
  // Marks the last character, so that a read which pads less than the full 80 shows up.
  CARD.span()[79] = 'x';
  ASSERT_EQ(decode("LINE", field_list<"A4">, {CARD.span()}).error, DecodeError::none);
  EXPECT_EQ(CARD.view(), "LINE" + std::string(76, ' '));
  ASSERT_EQ(decode("LI", field_list<"A4">, {CARD.span()}).error, DecodeError::none);
  EXPECT_EQ(CARD.view(), "LI" + std::string(78, ' '));

  const std::string line100 = std::string(50, 'a') + std::string(50, 'b');
  FixedText<80> C;
  // An A without a width takes the length of its variable: 80 of the 100 characters.
  ASSERT_EQ(decode(line100, field_list<"A">, {C.span()}).error, DecodeError::none);
  EXPECT_EQ(C.view(), line100.substr(0, 80));
  ASSERT_EQ(decode("", field_list<"A">, {C.span()}).error, DecodeError::none);
  EXPECT_EQ(C.view(), std::string(80, ' '));

  // A field wider than its variable keeps the rightmost characters, counting
  // the columns the record lacks as blanks.
  FixedText<4> REF;
  ASSERT_EQ(decode("abcdefghij", field_list<"A10">, {REF.span()}).error, DecodeError::none);
  EXPECT_EQ(REF.view(), "ghij");
  // Of the ten columns the last four count, 7 to 10. The record has "g" and "h" in 7 and 8 and
  // nothing after them.
  ASSERT_EQ(decode("abcdefgh", field_list<"A10">, {REF.span()}).error, DecodeError::none);
  EXPECT_EQ(REF.view(), "gh  ");
  ASSERT_EQ(decode("abcd", field_list<"A4">, {REF.span()}).error, DecodeError::none);
  EXPECT_EQ(REF.view(), "abcd");
}

TEST(FieldWalk, FieldsBeyondTheRecordAreEmpty) {
  std::int32_t n = 9;
  float x = 9.0F;
  FixedText<4> t("zzzz");
  // 5X already moves past the two characters of the record. What follows finds no columns and
  // stores 0, 0.0 and blanks, with no error.
  ASSERT_EQ(decode("12", field_list<"5X,I3,F6.3,A4">, {&n, &x, t.span()}).error, DecodeError::none);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(x, 0.0F);
  EXPECT_EQ(t.view(), "    ");

  // A numeric field cut short reads as if blanks followed: the implied decimals still apply.
  ASSERT_EQ(decode("  12", field_list<"F12.3">, {&x}).error, DecodeError::none);
  // 12 / 10^3. The eight missing columns do not count as zeros, which would shift the digits up.
  EXPECT_EQ(x, 0.012F);
}

TEST(FieldWalk, TabBeforeDigitsSkippedTabAfterIsAnError) {
  float x = 0.0F;
  // The tab fills one of the ten columns and is not expanded to several.
  ASSERT_EQ(decode("\t    1.5  ", field_list<"F10.4">, {&x}).error, DecodeError::none);
  EXPECT_EQ(x, 1.5F);
  EXPECT_NE(decode("   1.5\t   ", field_list<"F10.4">, {&x}).error, DecodeError::none);
  std::int32_t n = 0;
  // An integer field refuses the leading tab that a real field skips.
  EXPECT_NE(decode("\t12", field_list<"I5">, {&n}).error, DecodeError::none);
}

TEST(FieldWalk, ConversionErrorKeepsEarlierAssignments) {
  std::int32_t a = 0, b = 0, c = 7, d = 7;
  // The third field, " x", is refused and the walk ends there: the first two values are stored,
  // while `c` and `d` keep their 7.
  EXPECT_NE(decode(" 1 2 x 4", field_list<"I2,I2,I2,I2">, {&a, &b, &c, &d}).error, DecodeError::none);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(d, 7);

  float x = 5.0F;
  EXPECT_NE(decode("**********", field_list<"F10.4">, {&x}).error, DecodeError::none);
  EXPECT_NE(decode("       3.5E38", field_list<"1X,F12.3">, {&x}).error, DecodeError::none);
  EXPECT_NE(decode("   1.0", field_list<"I5">, {&a}).error, DecodeError::none);
  EXPECT_EQ(x, 5.0F);
}

// A refusal in the record's terms: which variable, the columns of the
// characters its field read, and why.
TEST(FieldWalk, RefusalNamesTheVariableAndItsColumns) {
  struct Case {
    std::string_view record;
    // Counts from 0, while the columns count from 1.
    std::uint32_t variable;
    std::size_t first_column;
    std::size_t last_column;
    DecodeError error;
    char character;
  };
  // In "12 1.0" the codes cut "12", " 1" and ".0", so the point opens the third field: variable 2,
  // columns 5 to 6. In " 1 2 3x" the fourth field has only column 7, so the first and last column
  // are the same.
  const Case cases[] = {
      {" 1 2 x 4", 2, 5, 6, DecodeError::stray_character, 'x'},
      {"12 1.0", 2, 5, 6, DecodeError::point_in_integer, '.'},
      {"**", 0, 1, 2, DecodeError::overflowed_field, '*'},
      // After a comma the next field starts a column earlier than its code says.
      {"1,2 x", 2, 5, 5, DecodeError::stray_character, 'x'},
      {"1,5-", 1, 3, 4, DecodeError::sign_after_digits, '-'},
      {" 1 2-+", 2, 5, 6, DecodeError::second_sign, '+'},
      // A field cut by the record's end holds only the characters the record has.
      {" 1 2 3x", 3, 7, 7, DecodeError::stray_character, 'x'},
  };
  for (const auto& c : cases) {
    std::int32_t a = 0, b = 0, x = 0, y = 0;
    const RecordResult result = decode(c.record, field_list<"I2,I2,I2,I2">, {&a, &b, &x, &y});
    ASSERT_EQ(result.error, c.error) << '"' << c.record << '"';
    EXPECT_EQ(result.variable, c.variable) << '"' << c.record << '"';
    EXPECT_EQ(result.first_column, c.first_column) << '"' << c.record << '"';
    EXPECT_EQ(result.last_column(), c.last_column) << '"' << c.record << '"';
    EXPECT_EQ(result.character, c.character) << '"' << c.record << '"';
  }
  // Skipped columns and text fields count; the variable is an index into the targets.
  float x = 0.0F;
  FixedText<3> label;
  std::int32_t n = 0;
  // A3 takes columns 1 to 3, 2X passes 4 and 5, F3.1 reads 6 to 8, 1X passes 9, and I3 gets 10 to
  // 12. The skips have no target, so the integer has index 2, not 4.
  const RecordResult result = decode("abc  1.5 1.5", field_list<"A3,2X,F3.1,1X,I3">, {label.span(), &x, &n});
  EXPECT_EQ(result.error, DecodeError::point_in_integer);
  EXPECT_EQ(result.variable, 2U);
  EXPECT_EQ(result.first_column, 10U);
  EXPECT_EQ(result.last_column(), 12U);
  EXPECT_EQ(x, 1.5F);
}

TEST(FieldWalk, StopsWhenTheVariablesAreFilled) {
  // The second field would not convert; it is never looked at.
  std::int32_t a = 0;
  ASSERT_EQ(decode(" 1xx", field_list<"I2,I2">, {&a}).error, DecodeError::none);
  EXPECT_EQ(a, 1);
}

// ---------------------------------------------------------------- the line-list record

constexpr auto& line_list_fields = field_list<
    "F11.4,F7.3,F6.2,F12.3,F5.1,1X,A10,F12.3,F5.1,1X,A10,F6.2,F6.2,F6.2,A4,I2,I2,I3,F6.3,I3,F6.3,"
    "A10,A10,2I5,I6,F6.3">;

std::string right(std::string_view text, std::size_t width) {
  // `text` must not be longer than `width`: the unsigned difference would wrap around to a huge
  // count.
  return std::string(width - text.size(), ' ') + std::string(text);
}
std::string left(std::string_view text, std::size_t width) {
  return std::string(text) + std::string(width - text.size(), ' ');
}

// One record in the column layout, field by field.
std::string line_list_record() {
  // The widths repeat those of the field list in the same order, and the two single blanks are its
  // 1X codes. A change to one has to be made in both.
  return right("400.0000", 11) + right("-1.234", 7) + right("26.01", 6) + right("12345.678", 12) + right("2.5", 5) +
         " " + left("a5D", 10) + right("34567.891", 12) + right("3.5", 5) + " " + left("z5F", 10) + right("8.12", 6) +
         right("-6.05", 6) + right("-7.61", 6) + left("K88", 4) + right("1", 2) + right("12", 2) + right("56", 3) +
         right("-0.057", 6) + right("2", 3) + right("0.125", 6) + left("other one", 10) + left("other two", 10) +
         right("1234", 5) + right("-567", 5) + right("-12", 6) + right("0.242", 6);
}

struct LineListVariables {
  float WL = 0, GFLOG = 0, CODE = 0, E = 0, XJ = 0, EP = 0, XJP = 0, GAMMAR = 0, GAMMAS = 0, GAMMAW = 0, X1 = 0, X2 = 0,
        ALPHA = 0;
  FixedText<10> LABEL, LABELP, OTHER1, OTHER2;
  FixedText<4> REF;
  std::int32_t NBLO = 0, NBUP = 0, ISO1 = 0, ISO2 = 0, LANDE = 0, LANDEG = 0, ISOSHIFT = 0;

  RecordResult read(std::string_view record) {
    // Targets are matched to codes by position alone, so this order has to follow the field list,
    // with 2I5 taking two of them. Two float targets exchanged would still decode, into the wrong
    // variables.
    return decode(record, line_list_fields,
                  {&WL,     &GFLOG,        &CODE,         &E,         &XJ,     LABEL.span(), &EP,   &XJP, LABELP.span(),
                   &GAMMAR, &GAMMAS,       &GAMMAW,       REF.span(), &NBLO,   &NBUP,        &ISO1, &X1,  &ISO2,
                   &X2,     OTHER1.span(), OTHER2.span(), &LANDE,     &LANDEG, &ISOSHIFT,    &ALPHA});
  }
};

TEST(LineListRecord, AllTwentyFiveVariables) {
  const std::string record = line_list_record();
  // Checked before decoding, because one value padded to a wrong width would shift the columns of
  // what follows.
  ASSERT_EQ(record.size(), 166U);
  LineListVariables v;
  ASSERT_EQ(v.read(record).error, DecodeError::none);
  EXPECT_EQ(v.WL, 400.0F);
  EXPECT_EQ(v.GFLOG, -1.234F);
  EXPECT_EQ(v.CODE, 26.01F);
  EXPECT_EQ(v.E, 12345.678F);
  EXPECT_EQ(v.XJ, 2.5F);
  // The view covers all ten characters, with the padding that the record holds.
  EXPECT_EQ(v.LABEL.view(), "a5D       ");
  EXPECT_EQ(v.EP, 34567.891F);
  EXPECT_EQ(v.XJP, 3.5F);
  EXPECT_EQ(v.LABELP.view(), "z5F       ");
  EXPECT_EQ(v.GAMMAR, 8.12F);
  EXPECT_EQ(v.GAMMAS, -6.05F);
  EXPECT_EQ(v.GAMMAW, -7.61F);
  EXPECT_EQ(v.REF.view(), "K88 ");
  EXPECT_EQ(v.NBLO, 1);
  EXPECT_EQ(v.NBUP, 12);
  EXPECT_EQ(v.ISO1, 56);
  EXPECT_EQ(v.X1, -0.057F);
  EXPECT_EQ(v.ISO2, 2);
  EXPECT_EQ(v.X2, 0.125F);
  EXPECT_EQ(v.OTHER1.view(), "other one ");
  EXPECT_EQ(v.OTHER2.view(), "other two ");
  EXPECT_EQ(v.LANDE, 1234);
  EXPECT_EQ(v.LANDEG, -567);
  EXPECT_EQ(v.ISOSHIFT, -12);
  EXPECT_EQ(v.ALPHA, 0.242F);
}

TEST(LineListRecord, AlphaComesFromColumns161To166Only) {
  const std::string record = line_list_record();
  LineListVariables v;
  // Differs from zero, so the check below can tell a stored 0 from a variable left alone.
  v.ALPHA = 9.0F;
  // The first 160 columns end with ISOSHIFT, whose value must still come through.
  ASSERT_EQ(v.read(std::string_view(record).substr(0, 160)).error, DecodeError::none);
  EXPECT_EQ(v.ALPHA, 0.0F);
  EXPECT_EQ(v.ISOSHIFT, -12);

  // Columns 167 to 170 lie behind the last field and must not run into ALPHA.
  ASSERT_EQ(v.read(record + "9999").error, DecodeError::none);
  EXPECT_EQ(v.ALPHA, 0.242F);

  // A record cut inside ALPHA reads what it holds, the rest as blanks (no point: implied decimals).
  std::string cut = record.substr(0, 160) + "  12";
  ASSERT_EQ(v.read(cut).error, DecodeError::none);
  // F6.3 sees "  12" without a point: 12 / 10^3.
  EXPECT_EQ(v.ALPHA, 0.012F);
}

// ---------------------------------------------------------------- formatted reads from a file

class ReadRecord : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, `directory_` before `units_`, so the files are closed
  // here while the directory object still exists.
  void TearDown() override { units_.close_all_quietly(); }
  // Writes the file and opens it as unit 10.
  void open(std::string_view bytes) {
    // Binary mode keeps line endings and control characters as the test gives them.
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    OpenRequest request;
    request.number = 10;
    request.name = path_;
    request.status = FileStatus::old_file;
    request.read_only = true;
    units_.open_unit(request);
  }
  // The report the run would end with.
  template <typename Read>
  std::string failure(Read&& read) {
    try {
      read();
    } catch (const IoError& error) {
      return format_io_report(error);
    }
    // Equal to no expected report, so a read that throws nothing fails the comparison.
    return "no failure";
  }
  // The path goes at the end, so the text passed in has to stop right after "file ".
  std::string severe(std::string_view text) { return "ewdeck: severe " + std::string(text) + path_ + "\n"; }

  Units units_;
  test_support::TempDir directory_;
  // Declared after `directory_`, whose object the initializer needs.
  std::string path_ = directory_.file("fort.10");
};

TEST_F(ReadRecord, CarriageReturnLineFeedReadsLikeLineFeed) {
  // A carriage return left in the record would stand behind the digits of "  1.5" and make the
  // real field a conversion error.
  for (const std::string_view bytes : {"  1.5\r\n LINE\r\n"sv, "  1.5\n LINE\n"sv}) {
    open(bytes);
    float x = 0.0F;
    FixedText<80> CARD;
    ASSERT_EQ(read_record(units_, 10, field_list<"F10.4">, {&x}), ReadOutcome::done);
    EXPECT_EQ(x, 1.5F);
    ASSERT_EQ(read_record(units_, 10, field_list<"1X,A4">, {CARD.span()}), ReadOutcome::done);
    EXPECT_EQ(CARD.view(), "LINE" + std::string(76, ' '));
    EXPECT_EQ(read_record(units_, 10, field_list<"A4">, {CARD.span()}, AtEndOfFile::report), ReadOutcome::end_of_file);
    // Frees unit 10 for the next pass, which rewrites the file and opens it again.
    units_.close_unit(10);
  }
}

TEST_F(ReadRecord, LastLineWithoutLineFeedThenEndOfFile) {
  open(" 12\n  7");
  std::int32_t a = 0;
  ASSERT_EQ(read_record(units_, 10, field_list<"I3">, {&a}), ReadOutcome::done);
  EXPECT_EQ(a, 12);
  // The unfinished line "  7" is still a record; the end of the file is reported only by the read
  // after it.
  ASSERT_EQ(read_record(units_, 10, field_list<"I3">, {&a}, AtEndOfFile::report), ReadOutcome::done);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(read_record(units_, 10, field_list<"I3">, {&a}, AtEndOfFile::report), ReadOutcome::end_of_file);
  EXPECT_EQ(a, 7);
}

TEST_F(ReadRecord, SubstituteCharacterIsEndOfFile) {
  open("\x1A\n 5\n");
  std::int32_t a = 3;
  // The file ends at this character although another record follows, and the variable keeps its 3.
  EXPECT_EQ(read_record(units_, 10, field_list<"I2">, {&a}, AtEndOfFile::report), ReadOutcome::end_of_file);
  EXPECT_EQ(a, 3);
}

TEST_F(ReadRecord, EndOfFileIsAnOutcomeOnlyWhenTheCallerHandlesIt) {
  open("");
  float x = 4.0F;
  EXPECT_EQ(read_record(units_, 10, field_list<"F6.3">, {&x}, AtEndOfFile::report), ReadOutcome::end_of_file);
  // The same condition met a second time: without AtEndOfFile::report it is thrown as an error and
  // not returned.
  EXPECT_EQ(failure([&] { read_record(units_, 10, field_list<"F6.3">, {&x}); }),
            severe("(24): end-of-file during read, unit 10, file "));
  EXPECT_EQ(x, 4.0F);
}

TEST_F(ReadRecord, ConversionErrorIsFatalAfterEarlierFields) {
  open("    1.0\n   1.5\t\n");
  std::int32_t n = 0;
  // I5 gets columns 2 to 6, three blanks and "1.", and an integer field refuses the point.
  EXPECT_EQ(failure([&] { read_record(units_, 10, field_list<"1X,I5">, {&n}); }),
            severe("(64): input conversion error, unit 10, file "));

  float a = 7.0F, b = 8.0F;
  EXPECT_EQ(failure([&] {
              // The refused record has been used up, so this reads the second line. Handling the
              // end of the file does not cover a conversion error, which is still thrown.
              read_record(units_, 10, field_list<"F3.1,F10.4">, {&a, &b}, AtEndOfFile::report);
            }),
            severe("(64): input conversion error, unit 10, file "));
  EXPECT_EQ(a, 0.0F);  // "   " is zero
  EXPECT_EQ(b, 8.0F);
}

TEST_F(ReadRecord, LookAheadRecordDecodedLater) {
  open("**********\n");
  const std::optional<std::string_view> record = units_.fetch_record(10);
  ASSERT_TRUE(record.has_value());
  float x = 0.0F;
  // Takes the record already fetched and reads nothing from the unit, which is named only for the
  // report.
  EXPECT_EQ(failure([&] { read_fields(units_, 10, *record, field_list<"F10.4">, {&x}); }),
            severe("(64): input conversion error, unit 10, file "));
  // Any text will do as a record, and the refusal before it does not hinder this call.
  read_fields(units_, 10, "    2.5000", field_list<"F10.4">, {&x});
  EXPECT_EQ(x, 2.5F);
}

}  // namespace
}  // namespace ewdeck::textio
