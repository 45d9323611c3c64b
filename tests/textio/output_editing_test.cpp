/*
 * Tests the editing of values into fixed-width text, from single integer, real and text fields,
 * through whole statements driven by a field list, to writes into a fixed text and into a file
 * descriptor. Tables of literal expected strings pin the edge cases, while wide sweeps compare the
 * editors with printf or with a second editor. Statement tests look at the edited records, where
 * each holds its characters and a flag telling whether its line is ended. Console tests send the
 * same kind of records through write_record and read the bytes back, so that flag shows up as a
 * newline or its absence.
 */
#include "textio/output_editing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "textio/fixed_text.h"
#include "textio/io_error.h"

namespace ewdeck::textio {
namespace {

// The '?' fill makes a column that the editor leaves unwritten show up in the comparison, since no
// expected text holds that character. The fit result goes out through an optional pointer so that
// callers interested only in the text can leave it out.
std::string integer_field(std::int32_t value, unsigned width, bool* fitted = nullptr) {
  std::string out(width, '?');
  const bool ok = edit_integer(value, width, out.data());
  if (fitted != nullptr) *fitted = ok;
  return out;
}

// Works as integer_field does, with the number of fraction digits added. A width includes the
// sign, the point and the digits.
std::string fixed_field(float value, unsigned width, unsigned digits, bool* fitted = nullptr) {
  std::string out(width, '?');
  const bool ok = edit_fixed(value, width, digits, out.data());
  if (fitted != nullptr) *fitted = ok;
  return out;
}

struct IntegerCase {
  std::int32_t value;
  unsigned width;
  const char* expected;
};

// The minus takes a column of its own: -9 fits I2, but -10 needs three columns and fills the field
// with asterisks. The lowest 32-bit value is in the table because its magnitude has no positive
// counterpart in that type.
TEST(IntegerField, RightAlignedMinusOnlyAsterisksWhenTooWide) {
  const IntegerCase cases[] = {
      {0, 5, "    0"},
      {-1234, 5, "-1234"},
      {-12345, 5, "*****"},
      {99, 2, "99"},
      {123, 2, "**"},
      {-10, 2, "**"},
      {-9, 2, "-9"},
      {12345, 5, "12345"},
      {7, 1, "7"},
      {10, 1, "*"},
      {-1, 1, "*"},
      {std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
      {std::numeric_limits<std::int32_t>::max(), 12, "  2147483647"},
  };
  for (const IntegerCase& c : cases) {
    bool fitted = false;
    EXPECT_EQ(integer_field(c.value, c.width, &fitted), c.expected) << "I" << c.width << " of " << c.value;
    // An edited integer holds only blanks, a minus and digits, so an asterisk in the expected text
    // is enough to tell that the value must be reported as not fitting.
    EXPECT_EQ(fitted, std::string(c.expected).find('*') == std::string::npos) << c.value;
  }
}

struct FixedCase {
  float value;
  unsigned width;
  unsigned digits;
  const char* expected;
};

// Checks text and fit result together. The expected fit is derived from the expected text: a field
// made wholly of asterisks means the value did not fit, so a table row needs no separate flag.
void check_fixed(std::span<const FixedCase> cases) {
  for (const FixedCase& c : cases) {
    bool fitted = false;
    const std::string text = fixed_field(c.value, c.width, c.digits, &fitted);
    EXPECT_EQ(text, c.expected) << "F" << c.width << "." << c.digits << " of " << c.value;
    EXPECT_EQ(fitted, std::string(c.expected) != std::string(c.width, '*')) << c.value;
  }
}

// The minus depends on the value being below zero, not on the digits shown: -0.00001 keeps it
// though it prints as -0.0000, while negative zero, which is not less than zero, prints without
// one. Digits come from the exact binary value, so 12345.67f, stored as 12345.669921875, shows
// 12345.6699.
TEST(FixedField, SignFollowsTheValue) {
  const FixedCase cases[] = {
      {0.5f, 10, 4, "    0.5000"},      {-0.5f, 10, 4, "   -0.5000"},       {-0.00001f, 10, 4, "   -0.0000"},
      {-0.0f, 10, 4, "    0.0000"},     {0.0f, 10, 4, "    0.0000"},        {123456.7f, 10, 4, "**********"},
      {12345.67f, 10, 4, "12345.6699"}, {123456.7f, 12, 3, "  123456.703"}, {1e-40f, 10, 4, "    0.0000"},
      {-1e-40f, 10, 4, "   -0.0000"},
  };
  check_fixed(cases);
}

// These values are exact in binary, so they lie precisely midway between two results. 0.125 could
// become 0.12 or 0.13 and takes the even 2; 0.375 takes the even 8 of 0.38. With no fraction
// digits the point remains, giving "2." for 2.5.
TEST(FixedField, ExactHalvesGoToEvenDigit) {
  const FixedCase cases[] = {
      {0.125f, 5, 2, " 0.12"}, {0.375f, 5, 2, " 0.38"}, {-0.125f, 5, 2, "-0.12"}, {0.0625f, 6, 3, " 0.062"},
      {0.25f, 5, 1, "  0.2"},  {0.75f, 5, 1, "  0.8"},  {2.5f, 3, 0, " 2."},      {3.5f, 3, 0, " 4."},
  };
  check_fixed(cases);
}

// The decimal literals look like ties, but the nearest float lies to one side. 0.025f is slightly
// above 0.025 and rounds up to 0.03, while 0.015f is slightly below 0.015 and rounds down to 0.01.
// Rounding a shortened decimal form instead of the stored value would break these cases.
TEST(FixedField, DecimalLookalikeHalvesAreNotHalves) {
  const FixedCase cases[] = {
      {0.025f, 5, 2, " 0.03"}, {0.015f, 5, 2, " 0.01"}, {2.675f, 5, 2, " 2.67"},
      {0.15f, 5, 1, "  0.2"},  {0.35f, 5, 1, "  0.3"},
  };
  check_fixed(cases);
}

// The fit has to be judged after rounding. 99.995f rounds to 100.00, six characters, and so
// overflows F5.2 although 99.99 fits. 0.999f becomes 1.00, which still fills F4.2 exactly.
TEST(FixedField, CarryCanWidenPastTheField) {
  const FixedCase cases[] = {
      {99.99f, 5, 2, "99.99"},      {99.995f, 5, 2, "*****"},          {-9.99f, 5, 2, "-9.99"},
      {-10.0f, 5, 2, "*****"},      {100.0f, 6, 2, "100.00"},          {-100.0f, 6, 2, "******"},
      {9999.995f, 7, 2, "*******"}, {9999.9999f, 10, 4, "10000.0000"}, {0.999f, 4, 2, "1.00"},
  };
  check_fixed(cases);
}

// The zero before the point is spared only if that makes the text fit. -0.5 in F4.2 would be
// "-0.50", five characters, and becomes "-.50"; in F3.2 it is two columns too long and turns into
// asterisks. 1.5 in F3.2 has no leading zero to give up. In F1.0 the value 0.25 shrinks to the
// point alone.
TEST(FixedField, LeadingZeroDroppedOnlyWhenOneColumnShort) {
  const FixedCase cases[] = {
      {0.5f, 4, 2, "0.50"}, {-0.5f, 4, 2, "-.50"}, {-0.001f, 4, 2, "-.00"}, {0.0f, 3, 2, ".00"}, {0.5f, 3, 2, ".50"},
      {-0.5f, 3, 2, "***"}, {0.5f, 2, 2, "**"},    {1.5f, 3, 2, "***"},     {0.25f, 1, 0, "."},
  };
  check_fixed(cases);
}

// NaN shows no sign, even when its sign bit is set. Infinity is spelled out when the whole word
// and any minus fit, and is otherwise shortened: width 8 holds "Infinity", but "-Infinity" needs
// nine columns and becomes "-Inf". Below the short form's length the field is asterisks.
TEST(FixedField, NanAndInfinity) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float negative_nan = std::copysign(nan, -1.0f);
  const FixedCase cases[] = {
      {nan, 10, 4, "       NaN"}, {negative_nan, 10, 4, "       NaN"},
      {nan, 3, 1, "NaN"},         {nan, 2, 1, "**"},
      {inf, 10, 4, "  Infinity"}, {-inf, 10, 4, " -Infinity"},
      {inf, 8, 2, "Infinity"},    {-inf, 8, 2, "    -Inf"},
      {inf, 5, 2, "  Inf"},       {-inf, 5, 2, " -Inf"},
      {inf, 3, 1, "Inf"},         {-inf, 3, 1, "***"},
  };
  check_fixed(cases);
}

TEST(FixedField, LargestFloatAtManyDigits) {
  // 39 integer digits plus 64 fraction digits: the widest text an editor builds.
  const float largest = std::numeric_limits<float>::max();
  const std::string expected = "-340282346638528859811704183484516925440." + std::string(64, '0');
  // The text is 105 characters long: the minus, 39 digits, the point and 64 zeros. Width 255
  // therefore leaves 150 blanks on the left, and width 104 on the next line is a single column
  // short with no leading zero to drop.
  EXPECT_EQ(fixed_field(-largest, 255, 64), std::string(255 - expected.size(), ' ') + expected);
  EXPECT_EQ(fixed_field(-largest, 104, 64), std::string(104, '*'));
}

// The oracle widens to double (exact) and lets printf round the exact value
// (ties to even under the default rounding mode); only the layout is redone here.
std::string oracle_fixed(float value, unsigned width, unsigned digits) {
  char buffer[512];
  const int n =
      std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(digits), std::fabs(static_cast<double>(value)));
  std::string magnitude(buffer, static_cast<std::size_t>(n));
  // With a precision of zero printf leaves out the decimal point, while an F field keeps it, so it
  // is put back before lengths are compared.
  if (digits == 0) magnitude += '.';
  // Comparing with zero, instead of reading the sign bit, leaves negative zero unsigned and still
  // signs tiny negative values whose digits round to zero.
  const std::string sign = (value < 0.0f) ? "-" : "";
  std::string text = sign + magnitude;
  // Mirrors the spared leading zero: it applies only when the text is exactly one column too long
  // and starts with "0.". For -0.5 in F4.2, "-0.50" has five characters and becomes "-.50".
  if (text.size() == width + 1 && magnitude.rfind("0.", 0) == 0) text = sign + magnitude.substr(1);
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

TEST(FixedField, AgreesWithExactOracleOverManyBitPatterns) {
  struct Layout {
    unsigned width, digits;
  };
  // The mix covers a field so narrow that the leading zero is often at stake (3,2), one without
  // fraction digits (6,0) and one with far more digits than a float's usual precision (60,50).
  const Layout layouts[] = {{10, 4}, {5, 2}, {3, 2}, {12, 3}, {6, 0}, {60, 50}};
  std::uint64_t disagreements = 0;
  // The counter is 64 bits wide so that it can pass 0xFFFFFFFF and end the loop; a 32-bit one
  // would wrap round and never finish. The odd step varies the low bits as well as the exponent
  // and sign, for about a million patterns.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    // printf spells infinities and NaN in its own way, so the oracle can't judge them; the
    // NanAndInfinity table covers them.
    if (!std::isfinite(value)) continue;
    for (const Layout& layout : layouts) {
      const std::string got = fixed_field(value, layout.width, layout.digits);
      const std::string want = oracle_fixed(value, layout.width, layout.digits);
      // The counter rises only on a difference, because && skips the increment otherwise. The
      // first ten are printed in detail, and the total is checked at the end.
      if (got != want && ++disagreements <= 10) {
        ADD_FAILURE() << "F" << layout.width << "." << layout.digits << " of bits " << std::hex << bits << ": got '"
                      << got << "' want '" << want << "'";
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

// edit_fixed places the digits of most values itself; the general editor lays
// them out from the whole fixed text. Values of a deck's and a journal's
// magnitudes, ties at the field's digits, and widths around each text's length
// (where the spared leading zero and the asterisks begin) must come out alike.
TEST(FixedField, DirectDigitsAgreeWithTheGeneralEditor) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::uint32_t> any_bits;
  // This is the decimal exponent, not the value: drawing it evenly spreads magnitudes from about
  // 1e-9 to 1e7, where drawing the value itself would leave hardly any small numbers.
  std::uniform_real_distribution<float> scale(-9.0f, 7.0f);
  std::vector<float> values{0.0f,
                            -0.0f,
                            0.5f,
                            -0.5f,
                            0.05f,
                            9.99995f,
                            99999.9f,
                            16777216.0f,
                            1e15f,
                            1e16f,
                            9e15f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max()};
  for (int i = 0; i < 4000; ++i) {
    const float magnitude = std::pow(10.0f, scale(random));
    values.push_back((i & 1) != 0 ? -magnitude : magnitude);
    // Raw bit patterns reach exponents that the scaled values don't, and may also give NaN or an
    // infinity, on which the two editors must agree too.
    values.push_back(std::bit_cast<float>(any_bits(random)));
    // Dividing a small integer by a power of two gives an exact binary fraction that often ends in
    // a tie. For example, i = 27 gives 27 / 2 = 13.5, a tie with no fraction digits, and i = 15
    // gives 15 / 4 = 3.75, a tie at one.
    values.push_back(std::ldexp(static_cast<float>(i), -(i % 13)));  // ties at few digits
  }
  std::uint64_t disagreements = 0;
  for (const float value : values) {
    for (unsigned digits = 0; digits <= 14; ++digits) {
      for (unsigned width = 1; width <= 24; ++width) {
        std::string direct(width, '?');
        std::string general(width, '?');
        const bool direct_fits = edit_fixed(value, width, digits, direct.data());
        const bool general_fits = edit_fixed_general(value, width, digits, general.data());
        // Both the characters and the fit result must match, so a right-looking field with a wrong
        // return value counts as a disagreement.
        if ((direct != general || direct_fits != general_fits) && ++disagreements <= 10) {
          ADD_FAILURE() << "F" << width << "." << digits << " of bits " << std::hex
                        << std::bit_cast<std::uint32_t>(value) << ": direct '" << direct << "' general '" << general
                        << "'";
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

// The integer editor against printf's %d over the whole range's landmarks and
// a sweep of widths: the sign, the digit count and the asterisks.
TEST(IntegerField, AgreesWithPrintfOverManyValues) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::int32_t> any_value(std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
  std::vector<std::int32_t> values{0,
                                   1,
                                   -1,
                                   9,
                                   10,
                                   -9,
                                   -10,
                                   99999,
                                   -99999,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min()};
  // The bound stops at 1e8 because the loop multiplies once more after its last pass: 1e9 still
  // fits in 32 bits, but 1e10 would overflow. Ten-digit values come from the limits listed above
  // and from the random draws.
  for (std::int32_t power = 1; power <= 100000000; power *= 10) {
    // The neighbours of a power of ten are where the digit count changes, as from 99 to 100. None
    // of them is the lowest 32-bit value, so negating them can't overflow.
    for (const std::int32_t near : {power - 1, power, power + 1}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  for (int i = 0; i < 2000; ++i) values.push_back(any_value(random));
  for (const std::int32_t value : values) {
    // The longest text, "-2147483648", takes eleven characters and a terminating NUL, so sixteen
    // are enough.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", value);
    ASSERT_GT(length, 0);
    for (unsigned width = 1; width <= 14; ++width) {
      const bool fits = static_cast<unsigned>(length) <= width;
      const std::string want =
          fits ? std::string(width - static_cast<unsigned>(length), ' ') + text : std::string(width, '*');
      // Starts as the opposite of the expected answer, so a result that was not passed back would
      // fail the check below.
      bool fitted = !fits;
      ASSERT_EQ(integer_field(value, width, &fitted), want) << value << " in I" << width;
      EXPECT_EQ(fitted, fits) << value << " in I" << width;
    }
  }
}

TEST(TextField, WiderFieldPadsLeftNarrowerCutsRight) {
  struct TextCase {
    std::string_view value;
    unsigned width;
    const char* expected;
  };
  // Blanks at the end of a value count as characters: "AB  " in a width of five gains one blank on
  // the left and keeps both on the right. A field that is too narrow keeps the leftmost characters
  // and, unlike a number, shows no asterisks.
  const TextCase cases[] = {
      {"LINE", 4, "LINE"}, {"LINE", 6, "  LINE"}, {"LINE", 2, "LI"}, {"AB  ", 4, "AB  "}, {"AB  ", 5, " AB  "},
  };
  for (const TextCase& c : cases) {
    std::string out(c.width, '?');
    edit_text(c.value, c.width, out.data());
    EXPECT_EQ(out, c.expected) << c.value << " in A" << c.width;
  }
}

// Edits one statement, checks its status and hands back the records for comparison. Because the
// status defaults to ok, a test that expects an overflow or mismatch must say so. The span refers
// to the caller's braced list, which lives until the end of the calling expression, long enough
// for the edit here.
std::vector<EditedRecord> records_of(FieldList fields, std::initializer_list<OutValue> values,
                                     WriteStatus expected_status = WriteStatus::ok) {
  const EditedStatement statement = edit_statement(fields, std::span<const OutValue>(values.begin(), values.size()));
  EXPECT_EQ(statement.status, expected_status);
  return statement.records;
}

using Records = std::vector<EditedRecord>;

TEST(Statement, DeckAndJournalRecords) {
  // The list has room for three reals but gets two, so the record ends at the third F5.2 without
  // blanks for it.
  EXPECT_EQ(records_of(field_list<"I5,3F5.2">, {2, 1.0f, 2.5f}), (Records{{"    2 1.00 2.50", true}}));
  EXPECT_EQ(records_of(field_list<"I5,3F5.2">, {0}), (Records{{"    0", true}}));
  EXPECT_EQ(records_of(field_list<"I5,2F8.2">, {5, -1.0f, 0.25f}), (Records{{"    5   -1.00    0.25", true}}));

  FixedText<80> star("HD 140283 a metal-poor subgiant observed on three nights, 0123456789 abcdefghijk");
  const Records line = records_of(field_list<"A4,F10.2,F10.4,1X,A56">, {"LINE", 20.0f, 400.0f, star.view()});
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].chars, "LINE     20.00  400.0000 " + std::string(star.view().substr(0, 56)));
  // The widths add up: 4 + 10 + 10 + 1 + 56 = 81. The 80-character star text is cut to its first
  // 56 characters by A56.
  EXPECT_EQ(line[0].chars.size(), 81u);

  const FixedText<80> end_card("END");
  // An A without a width takes the value's full length, here 80 characters: "END" and the 77
  // blanks that pad the fixed text.
  EXPECT_EQ(records_of(field_list<"A">, {end_card.view()}), (Records{{"END" + std::string(77, ' '), true}}));
}

TEST(Statement, Prompts) {
  EXPECT_EQ(records_of(field_list<"3X,'star name  ',$">, {}), (Records{{"   star name  ", false}}));
  // The slash ends the first record. The second has only a skip before the $, and since a skip
  // with nothing after it adds no characters, the record is empty and its line stays open.
  EXPECT_EQ(records_of(field_list<"3X,'type nablog,minlog,dablog',/,3X,$">, {}),
            (Records{{"   type nablog,minlog,dablog", true}, {"", false}}));
  EXPECT_EQ(records_of(field_list<"/,/,/,3X,'type the name of the model file ',$">, {}),
            (Records{{"", true}, {"", true}, {"", true}, {"   type the name of the model file ", false}}));
}

TEST(Statement, ValuesLeftRestartTheListOnANewRecord) {
  // Each pass through the list takes two values, so five values need three records. The last pass
  // stops at the second I3, and its pending 1X leaves no trailing blank.
  EXPECT_EQ(records_of(field_list<"I3,1X,I3">, {1, 2, 3, 4, 5}),
            (Records{{"  1   2", true}, {"  3   4", true}, {"  5", true}}));
  // $ concerns only the statement's last record.
  EXPECT_EQ(records_of(field_list<"'n=',I2,$">, {1, 2}), (Records{{"n= 1", true}, {"n= 2", false}}));
}

TEST(Statement, StopsAtFirstDataCodeWithoutValueAfterItsControlCodes) {
  // After the 7, the skip and 'ab' are still carried out; the second I2 has no value and ends the
  // statement, so 'zz' is never reached.
  EXPECT_EQ(records_of(field_list<"I2,2X,'ab',I2,'zz'">, {7}), (Records{{" 7  ab", true}}));
  EXPECT_EQ(records_of(field_list<"I2,/,I2">, {7}), (Records{{" 7", true}, {"", true}}));
  // An empty value list still carries out the control codes before the first data code.
  EXPECT_EQ(records_of(field_list<"'x',I2,'y'">, {}), (Records{{"x", true}}));
}

TEST(Statement, SkipsCountOnlyWhenSomethingFollows) {
  EXPECT_EQ(records_of(field_list<"I2,3X">, {7}), (Records{{" 7", true}}));
  EXPECT_EQ(records_of(field_list<"I2,3X,I2">, {7, 8}), (Records{{" 7    8", true}}));
  EXPECT_EQ(records_of(field_list<"3X,/,'a'">, {}), (Records{{"", true}, {"a", true}}));
}

TEST(Statement, OverflowIsReportedAndTheRecordCompleted) {
  // An overflow does not stop the statement: 123 becomes "**" in I2, the later fields are edited
  // as usual, and only the status tells of it.
  EXPECT_EQ(records_of(field_list<"I2,F5.2,I3">, {123, 1.0f, 4}, WriteStatus::conversion_overflow),
            (Records{{"** 1.00  4", true}}));
}

TEST(Statement, MismatchStopsAndKeepsCompletedRecords) {
  // The third value is a real and meets I5 when the list is read again.
  EXPECT_EQ(records_of(field_list<"I5,F5.2">, {1, 2.0f, 3.0f}, WriteStatus::type_mismatch),
            (Records{{"    1 2.00", true}}));
  // The literal 'a' was already placed when the text value met I2, but its record was not
  // complete, so it is dropped and no records remain.
  EXPECT_EQ(records_of(field_list<"'a',I2">, {std::string_view("xy")}, WriteStatus::type_mismatch), Records{});
  // A mismatch outranks an earlier overflow.
  EXPECT_EQ(records_of(field_list<"I1,/,A2">, {10, 3}, WriteStatus::type_mismatch), (Records{{"*", true}}));
}

TEST(TextDestination, ReceivesFirstRecordCutOrPadded) {
  const FixedText<80> model("TITLE  a model atmosphere record");
  FixedText<5> head;
  const OutValue record_value[] = {model.view()};
  EXPECT_EQ(write_text(head.span(), field_list<"A5">, record_value), WriteStatus::ok);
  EXPECT_EQ(head.view(), "TITLE");

  FixedText<10> wide("xxxxxxxxxx");
  const OutValue number[] = {42};
  // Only the record before the slash is delivered. The rest of the destination is blanked, so none
  // of the earlier x characters survive after "  42".
  EXPECT_EQ(write_text(wide.span(), field_list<"I4,/,I4">, number), WriteStatus::ok);
  EXPECT_EQ(wide.view(), "  42      ");
}

// A console whose output goes to a file in a fresh directory, read back as bytes.
class ConsoleCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = directory_.file("console");
    // Opened for reading as well as writing because written() reads through this same descriptor;
    // O_EXCL makes the open fail if the file already exists.
    out_fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    in_fd_ = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(out_fd_, 0);
    ASSERT_GE(in_fd_, 0);
  }
  // GoogleTest calls this even after a failed assertion in SetUp, so either descriptor may still
  // be -1 and is checked before closing.
  void TearDown() override {
    if (out_fd_ >= 0) ::close(out_fd_);
    if (in_fd_ >= 0) ::close(in_fd_);
  }
  std::string written() const {
    std::string bytes;
    char chunk[256];
    for (off_t offset = 0;;) {
      // pread takes its own offset and leaves the descriptor's file position alone, so a test can
      // look at the output between two writes without moving the place where the next one lands.
      const ssize_t n = ::pread(out_fd_, chunk, sizeof chunk, offset);
      if (n <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
      offset += n;
    }
    return bytes;
  }

  test_support::TempDir directory_;
  std::string path_;
  int out_fd_ = -1;
  int in_fd_ = -1;
};

TEST_F(ConsoleCapture, RecordsReachTheUnitWithTheirLineEnds) {
  Units units(in_fd_, out_fd_);
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"3X,'type nablog,minlog,dablog',/,3X,$">, {}),
            WriteStatus::ok);
  EXPECT_EQ(written(), "   type nablog,minlog,dablog\n");
  // The prompt's line stays open: the next record continues it.
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"I5,3F5.2">, {2, 1.0f, 2.5f}), WriteStatus::ok);
  // An overflow comes back as a status, not an exception, and the record with its asterisks is
  // still written, as the bytes below show.
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"I2">, {123}), WriteStatus::conversion_overflow);
  EXPECT_EQ(written(), "   type nablog,minlog,dablog\n    2 1.00 2.50\n**\n");
}

// Writes edit in one buffer kept between them: a record's skipped columns are
// blank, never what a longer record before it left there.
TEST_F(ConsoleCapture, SkippedColumnsAreBlankAfterALongerRecord) {
  Units units(in_fd_, out_fd_);
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"'abcdefghij',/,'klmnop'">, {}), WriteStatus::ok);
  // The 5X covers columns that held "abcde" in the first write, and the 2X covers some that held
  // text as well; leftovers from either would appear in the expected bytes.
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"5X,I2,/,2X,A1">, {12, std::string_view("z")}),
            WriteStatus::ok);
  EXPECT_EQ(written(), "abcdefghij\nklmnop\n     12\n  z\n");
}

// Skips between fields and at a record's end, after records that left other
// characters in the buffer: what is skipped and then written over is blank,
// and a skip at the end adds nothing.
TEST_F(ConsoleCapture, SkippedColumnsAreBlankWhereverTheyStand) {
  Units units(in_fd_, out_fd_);
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"'0123456789abcdefghij'">, {}), WriteStatus::ok);
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"I2,3X,A2,4X">, {7, std::string_view("ab")}),
            WriteStatus::ok);
  // Here the longer record belongs to the same statement, so blanking once at the start of a write
  // would not be enough. The three blanks after 'x' are the 2X and the padding of 2.5 in F4.1; the
  // closing 2X adds none.
  EXPECT_EQ(write_record(units, console_output_unit, field_list<"'0123456789abcdefghij',/,1X,'x',2X,F4.1,2X">, {2.5f}),
            WriteStatus::ok);
  EXPECT_EQ(written(), "0123456789abcdefghij\n 7   ab\n0123456789abcdefghij\n x   2.5\n");
}

TEST_F(ConsoleCapture, MismatchWritesCompletedRecordsThenFailsWithError61) {
  Units units(in_fd_, out_fd_);
  try {
    // The first two values fill a complete record. The list then restarts and the real 3.0 meets
    // I5, which write_record turns into an exception, where edit_statement returns a status.
    write_record(units, console_output_unit, field_list<"I5,F5.2">, {1, 2.0f, 3.0f});
    ADD_FAILURE() << "a real reaching I5 must fail";
  } catch (const IoError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::type_mismatch);
    EXPECT_EQ(error.unit(), console_output_unit);
    // A fatal check, because the next line dereferences the unit that find returns.
    ASSERT_NE(units.find(console_output_unit), nullptr);
    EXPECT_EQ(error.path(), units.find(console_output_unit)->path);
  }
  // Read after the exception was caught, this shows that the completed record reached the file and
  // nothing of the failed one did.
  EXPECT_EQ(written(), "    1 2.00\n");
}

}  // namespace
}  // namespace ewdeck::textio
