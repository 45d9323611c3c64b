/*
 * Holds the reader of typed answers to its rules at three levels: parse_free_form fed from a
 * Script of lines, parse_free_form_line on a single text, and read_free_form and read_whole_line
 * through Units on a pipe or a scripted console. Targets start from sentinel values, so a variable
 * left alone can be told from one that was set. The count of lines a Script has handed out shows
 * how far a read went. Randomised tests draw from fixed seeds and compare two routes to the same
 * number, bit by bit where a float is concerned.
 */
#include "textio/console_answers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "textio/fixed_text.h"
#include "textio/real_conversion.h"

namespace ewdeck::textio {
namespace {

// Hands out a fixed list of answer lines and counts how many were taken.
class Script {
 public:
  explicit Script(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // The function captures this and returns views into lines_, so the Script must stay in place and
  // alive while the source or an answer from it is in use.
  AnswerLines source() {
    return [this]() -> std::optional<std::string_view> {
      // At the end next_ stays where it is, so asking again gives the end again and taken() never
      // exceeds the number of lines.
      if (next_ == lines_.size()) return std::nullopt;
      return std::string_view(lines_[next_++]);
    };
  }
  std::size_t taken() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// Each call makes a new source, but the position lives in the Script, so a second parse goes on
// with the next line as a second question would. The span points into the initializer list, which
// lives until the call returns.
FreeFormStatus parse(Script& script, std::initializer_list<AnswerTarget> targets) {
  return parse_free_form(script.source(), std::span<const AnswerTarget>(targets.begin(), targets.size()));
}

// No number in the integer cases equals this, so finding it after a read means the read stored
// nothing.
constexpr std::int32_t untouched = -777;

// A null answer such as a lone comma is ok and yet stores nothing; such a case expects ok together
// with the value `untouched`.
struct IntegerCase {
  std::string_view answer;
  FreeFormStatus status;
  std::int32_t value;  // expected when ok; the target must stay untouched otherwise
};

// A token with a point or an exponent is read as a real and cut toward zero: -1.9 gives -1, and
// 1.+2 is 1 times ten squared, 100. Whole digits must fit 32 bits themselves, so 2147483648 is an
// error where 2147483647.9 is cut and 1e10 is clamped. The statuses differ too: `no` and quoted
// text are conversion errors, `yes` and `1a` syntax errors.
TEST(FreeFormInteger, OneAnswerPerQuestion) {
  constexpr IntegerCase cases[] = {
      {"1", FreeFormStatus::ok, 1},
      {"0", FreeFormStatus::ok, 0},
      {"  +17  ", FreeFormStatus::ok, 17},
      {"-2147483648", FreeFormStatus::ok, std::numeric_limits<std::int32_t>::min()},
      {"2147483647", FreeFormStatus::ok, 2147483647},
      {"1 2 3", FreeFormStatus::ok, 1},
      {"1.0", FreeFormStatus::ok, 1},
      {"1.9", FreeFormStatus::ok, 1},
      {"-1.9", FreeFormStatus::ok, -1},
      {"0.5", FreeFormStatus::ok, 0},
      {"1E0", FreeFormStatus::ok, 1},
      {"2.5d1", FreeFormStatus::ok, 25},
      {"1.+2", FreeFormStatus::ok, 100},
      {"\t2\r", FreeFormStatus::ok, 2},
      // A real beyond the 32-bit range is clamped to the nearest end.
      {"1e10", FreeFormStatus::ok, 2147483647},
      {"-1e10", FreeFormStatus::ok, std::numeric_limits<std::int32_t>::min()},
      {"1e999", FreeFormStatus::ok, 2147483647},
      {"2147483647.9", FreeFormStatus::ok, 2147483647},
      {"-2147483648.9", FreeFormStatus::ok, std::numeric_limits<std::int32_t>::min()},
      {",", FreeFormStatus::ok, untouched},
      {"/", FreeFormStatus::ok, untouched},
      {"2147483648", FreeFormStatus::conversion_error, untouched},
      {"-2147483649", FreeFormStatus::conversion_error, untouched},
      {"99999999999999999999", FreeFormStatus::conversion_error, untouched},
      {"1+2", FreeFormStatus::conversion_error, untouched},
      {"no", FreeFormStatus::conversion_error, untouched},
      {"t", FreeFormStatus::conversion_error, untouched},
      {"F", FreeFormStatus::conversion_error, untouched},
      {".TRUE.", FreeFormStatus::conversion_error, untouched},
      {"'1'", FreeFormStatus::conversion_error, untouched},
      {"\"1\"", FreeFormStatus::conversion_error, untouched},
      {"inf", FreeFormStatus::conversion_error, untouched},
      {"NaN", FreeFormStatus::conversion_error, untouched},
      {"yes", FreeFormStatus::syntax_error, untouched},
      {"1a", FreeFormStatus::syntax_error, untouched},
      {"+-1", FreeFormStatus::syntax_error, untouched},
      {"*1", FreeFormStatus::syntax_error, untouched},
      {"1.2.3", FreeFormStatus::syntax_error, untouched},
      {"1e5e2", FreeFormStatus::syntax_error, untouched},
      {"e5", FreeFormStatus::syntax_error, untouched},
      // Malformed numbers made of number characters only: no value, no zero.
      {"+", FreeFormStatus::conversion_error, untouched},
      {".", FreeFormStatus::conversion_error, untouched},
      {"1e", FreeFormStatus::conversion_error, untouched},
      {"0*5", FreeFormStatus::syntax_error, untouched},
  };
  for (const auto& c : cases) {
    // The second line is bait: a read that went on after a null, a slash or an error would take
    // it, store 42 or raise the count to 2.
    Script script({std::string(c.answer), "42"});
    std::int32_t value = untouched;
    EXPECT_EQ(parse(script, {&value}), c.status) << c.answer;
    EXPECT_EQ(value, c.status == FreeFormStatus::ok ? c.value : untouched) << c.answer;
    EXPECT_EQ(script.taken(), 1U) << c.answer;
  }
}

// The second read gives 0 and not 2, since the rest of a line is dropped once the variables are
// filled. The third finds no line left.
TEST(FreeFormInteger, ExtraValuesAreLostAndTheNextReadTakesANewLine) {
  Script script({"1 2 3", "0"});
  std::int32_t ILINE = untouched;
  ASSERT_EQ(parse(script, {&ILINE}), FreeFormStatus::ok);
  EXPECT_EQ(ILINE, 1);
  ASSERT_EQ(parse(script, {&ILINE}), FreeFormStatus::ok);
  EXPECT_EQ(ILINE, 0);
  EXPECT_EQ(parse(script, {&ILINE}), FreeFormStatus::end_of_file);
}

// All four lines count as taken: the three blank ones, a lone tab among them, and the one with the
// answer.
TEST(FreeFormInteger, EmptyAndBlankLinesBeforeTheAnswerAreSkipped) {
  Script script({"", "   ", "\t", "1"});
  std::int32_t value = untouched;
  ASSERT_EQ(parse(script, {&value}), FreeFormStatus::ok);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(script.taken(), 4U);
}

// Blank lines are used up in the search for a value, so input holding nothing else ends just as
// empty input does, with the variable unchanged.
TEST(FreeFormInteger, EndOfInputIsEndOfFile) {
  Script none({});
  std::int32_t value = untouched;
  EXPECT_EQ(parse(none, {&value}), FreeFormStatus::end_of_file);
  Script blanks({"", "  "});
  EXPECT_EQ(parse(blanks, {&value}), FreeFormStatus::end_of_file);
  EXPECT_EQ(value, untouched);
}

// For a status other than ok, value only repeats the sentinel; the loop compares the target with
// the sentinel itself.
struct RealCase {
  std::string_view answer;
  FreeFormStatus status;
  float value;
};

// A sign after the digits opens an exponent without a letter, so 4000-1 is 4000 times a tenth,
// 400. The range is handled unevenly: 3.5E38 is too large and fails, while 1e-50 becomes zero and
// 1e-45 rounds to the smallest subnormal. An integer target clamps 1e999, but a real one refuses
// an exponent that large.
TEST(FreeFormReal, NumberForms) {
  constexpr float untouched_real = -777.0F;
  constexpr RealCase cases[] = {
      {"400", FreeFormStatus::ok, 400.0F},
      {"4.0E2", FreeFormStatus::ok, 400.0F},
      {"4.0e2", FreeFormStatus::ok, 400.0F},
      {"4.0D2", FreeFormStatus::ok, 400.0F},
      {"4.0d2", FreeFormStatus::ok, 400.0F},
      {"4.0Q2", FreeFormStatus::ok, 400.0F},
      {"4.0+2", FreeFormStatus::ok, 400.0F},
      {"4000-1", FreeFormStatus::ok, 400.0F},
      {"4.0E+2", FreeFormStatus::ok, 400.0F},
      {"40000E-2", FreeFormStatus::ok, 400.0F},
      {"-.5", FreeFormStatus::ok, -0.5F},
      {"+1", FreeFormStatus::ok, 1.0F},
      {"5.", FreeFormStatus::ok, 5.0F},
      {"123", FreeFormStatus::ok, 123.0F},  // no implied decimals
      {"0.1", FreeFormStatus::ok, 0.1F},
      {"5160.3359", FreeFormStatus::ok, 5160.3359F},
      {"3.4028235E38", FreeFormStatus::ok, std::numeric_limits<float>::max()},
      {"1e-50", FreeFormStatus::ok, 0.0F},
      {"1e-45", FreeFormStatus::ok, std::numeric_limits<float>::denorm_min()},
      {"3.5E38", FreeFormStatus::conversion_error, untouched_real},
      {"-1e39", FreeFormStatus::conversion_error, untouched_real},
      {"1e999999999999", FreeFormStatus::conversion_error, untouched_real},
      {"no", FreeFormStatus::conversion_error, untouched_real},
      {"Infinite", FreeFormStatus::conversion_error, untouched_real},
      {"NaN(abc", FreeFormStatus::conversion_error, untouched_real},
      {"t", FreeFormStatus::conversion_error, untouched_real},
      {".f", FreeFormStatus::conversion_error, untouched_real},
      {"'abc'", FreeFormStatus::conversion_error, untouched_real},
      {"+", FreeFormStatus::conversion_error, untouched_real},
      {"-.", FreeFormStatus::conversion_error, untouched_real},
      {"1e", FreeFormStatus::conversion_error, untouched_real},
      {"1E+", FreeFormStatus::conversion_error, untouched_real},
      {"1+", FreeFormStatus::conversion_error, untouched_real},
      {"yes", FreeFormStatus::syntax_error, untouched_real},
      {"1x", FreeFormStatus::syntax_error, untouched_real},
      {"1.5a", FreeFormStatus::syntax_error, untouched_real},
      {"1..5", FreeFormStatus::syntax_error, untouched_real},
      {"1ee5", FreeFormStatus::syntax_error, untouched_real},
      {"1e5d2", FreeFormStatus::syntax_error, untouched_real},
      {"E5", FreeFormStatus::syntax_error, untouched_real},
      {".e5", FreeFormStatus::syntax_error, untouched_real},
      {"+-1", FreeFormStatus::syntax_error, untouched_real},
      {"--1", FreeFormStatus::syntax_error, untouched_real},
      {"1e+-5", FreeFormStatus::syntax_error, untouched_real},
      {"1+2+3", FreeFormStatus::syntax_error, untouched_real},
      {"1e5.0", FreeFormStatus::syntax_error, untouched_real},
      {"1.5*2", FreeFormStatus::syntax_error, untouched_real},
      {"0x10", FreeFormStatus::syntax_error, untouched_real},
  };
  for (const auto& c : cases) {
    Script script({std::string(c.answer)});
    float value = untouched_real;
    EXPECT_EQ(parse(script, {&value}), c.status) << c.answer;
    EXPECT_EQ(value, c.status == FreeFormStatus::ok ? c.value : untouched_real) << c.answer;
  }
}

// Short answers take a shorter way to their float than long ones; both must
// give the bits the exact conversion gives. Digit counts and exponents on
// both sides of where the short way ends, and halfway cases among them.
TEST(FreeFormReal, EveryAnswerGetsTheExactConversionsBits) {
  // The fixed seed repeats the same answers on each run, so a failure can be reproduced.
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::uint32_t> any_digits(0, 999999999);
  std::uniform_int_distribution<int> digit_count(1, 10);
  std::uniform_int_distribution<int> any_exponent(-14, 14);
  // Floats hold whole numbers exactly up to 16777216, two to the 24th; 16777217 lies halfway
  // between its two neighbours and has to round to the even one. 33554433 lies a quarter of the
  // way between floats four apart. The zeros test a zero mantissa and leading zeros.
  std::vector<std::string> mantissas{"16777216", "16777217", "16777218", "33554433", "0", "000123", "5", "9999999"};
  for (int i = 0; i < 3000; ++i) {
    std::string text = std::to_string(any_digits(random));
    // The minimum only lets the text be cut. A resize beyond its length would append NUL
    // characters, which are no digits.
    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(digit_count(random))));
    mantissas.push_back(text);
  }
  for (std::size_t i = 0; i < mantissas.size(); ++i) {
    const std::string& digits = mantissas[i];
    const int exponent = any_exponent(random);
    const bool negative = (i & 1) != 0;
    // Each digit string is tried twice, once with an exponent and once with a point in its middle:
    // 16777217 also becomes 1677.7217, and the single digit 5 becomes .5.
    for (const std::string& answer : {std::string(negative ? "-" : "") + digits + "e" + std::to_string(exponent),
                                      std::string(negative ? "-" : "") + digits.substr(0, digits.size() / 2) + "." +
                                          digits.substr(digits.size() / 2)}) {
      Script script({answer});
      float got = -1.0F;
      ASSERT_EQ(parse(script, {&got}), FreeFormStatus::ok) << answer;
      // The exact conversion of the same digits and exponent, apart from the parser.
      const std::size_t point = answer.find('.');
      const std::size_t letter = answer.find('e');
      // Takes the text between the sign and the exponent letter, or up to the end where there is
      // no letter.
      std::string mantissa = answer.substr(
          negative ? 1 : 0, letter == std::string::npos ? std::string::npos : letter - (negative ? 1 : 0));
      std::int64_t scale = letter == std::string::npos ? 0 : std::stoll(answer.substr(letter + 1));
      if (point != std::string::npos) {
        // Moves the point into the exponent. For -1677.7217 the point is at 5 and the unsigned
        // mantissa has 9 characters, so the scale drops by 9 - 4 - 1 = 4 and the digits become
        // 16777217. The size must be read before the point is erased.
        scale -= static_cast<std::int64_t>(mantissa.size() - (point - (negative ? 1 : 0)) - 1);
        mantissa.erase(point - (negative ? 1 : 0), 1);
      }
      float want = 0.0F;
      ASSERT_EQ(decimal_to_binary32(negative, mantissa, scale, want), RealStatus::ok) << answer;
      // Comparing bits also tells -0 from +0, which compare equal as floats.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << answer;
    }
  }
}

// A token of digits, a sign and a point is read in one pass of its own; the
// same number with an exponent of zero goes the general way (split into its
// digits, then converted). Both must give the same status and the same bits,
// for every shape such a token takes: either end of the nine digits the pass
// reads, leading zeros, a point first, last, twice or alone, a lone sign.
TEST(FreeFormReal, PlainDecimalsReadAsTheGeneralWayReadsThem) {
  // Only the presence of the variable counts, not its value; it lengthens the run from 60,000
  // rounds to 2,000,000.
  const long rounds = std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? 2'000'000 : 60'000;
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> digit_count(0, 12);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> shape(0, 15);
  for (long round = 0; round < rounds; ++round) {
    std::string digits;
    const int count = digit_count(random);
    // One round in sixteen begins with up to three zeros, which plain random digits would seldom
    // give.
    const bool zeros_first = shape(random) == 0;
    for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + (zeros_first && d < 3 ? 0 : digit(random)));
    std::string token;
    // 0 gives a minus, 1 and 2 a plus, and the other thirteen values no sign.
    const int sign = shape(random);
    if (sign < 3) token += sign == 0 ? "-" : "+";
    const int points = shape(random);
    // The upper end is included, so a point may stand after the last digit as well as before the
    // first. The second insertion draws from the same range, which still fits because the body has
    // grown by one by then.
    std::uniform_int_distribution<std::size_t> place(0, digits.size());
    std::string body = digits;
    if (points != 0) body.insert(place(random), ".");
    if (points == 1) body.insert(place(random), ".");
    token += body;
    Script plain_script({token});
    Script general_script({token + "e0"});
    float plain = -1.0F;
    float general = -1.0F;
    const FreeFormStatus plain_status = parse(plain_script, {&plain});
    const FreeFormStatus general_status = parse(general_script, {&general});
    // With no sign and no point either, the token is an empty line and the plain read runs into
    // the end of the input, which is not ok either. The statuses may therefore differ here, and
    // only failure is required.
    if (count == 0) {
      // No digit: "e0" makes foreign text of it, where alone it is a malformed number.
      EXPECT_NE(plain_status, FreeFormStatus::ok) << token;
      continue;
    }
    // Tokens with two points fail both ways. Both variables then still hold -1, so the comparison
    // of bits also shows that neither read stored anything.
    ASSERT_EQ(plain_status, general_status) << token;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(plain), std::bit_cast<std::uint32_t>(general)) << token;
  }
}

// A text read alone is the read of a source that gives that one line.
TEST(FreeForm, OneLineReadsAsASourceOfThatLine) {
  const std::string_view texts[] = {"5",   "  -12.5 ", "1,2", "3*7",   "2*", "/",     ",",    "",
                                    "abc", "1e",       "+.",  "1.2.3", ".5", "7 8 9", "inf",  "nan(x)",
                                    "1d3", "1+2",      "0*1", "'a'",   "T",  "2*,4",  "1.5/", "\t4\r"};
  for (const std::string_view text : texts) {
    // Asking for zero to three values covers a text that holds more than is wanted as well as one
    // that runs short. In the second case the source has no further line, and the read of the text
    // alone must end in the same way.
    for (std::size_t wanted = 0; wanted <= 3; ++wanted) {
      std::array<float, 3> from_line{-1.0F, -1.0F, -1.0F};
      std::array<float, 3> from_source{-1.0F, -1.0F, -1.0F};
      std::array<AnswerTarget, 3> line_targets{&from_line[0], &from_line[1], &from_line[2]};
      std::array<AnswerTarget, 3> source_targets{&from_source[0], &from_source[1], &from_source[2]};
      Script script({std::string(text)});
      const FreeFormStatus source_status =
          parse_free_form(script.source(), std::span<const AnswerTarget>(source_targets.data(), wanted));
      const FreeFormStatus line_status =
          parse_free_form_line(text, std::span<const AnswerTarget>(line_targets.data(), wanted));
      EXPECT_EQ(line_status, source_status) << '"' << text << '"';
      // All three places are compared, not just the wanted ones, so a store beyond the targets
      // would show as a difference.
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(from_line[i]), std::bit_cast<std::uint32_t>(from_source[i]))
            << '"' << text << "\" " << i;
      }
    }
  }
}

// -0 and +0 compare equal, so the first check alone would pass for either; signbit tells them
// apart.
TEST(FreeFormReal, NegativeZeroKeepsItsSign) {
  Script script({"-0.0"});
  float value = 1.0F;
  ASSERT_EQ(parse(script, {&value}), FreeFormStatus::ok);
  EXPECT_EQ(value, 0.0F);
  EXPECT_TRUE(std::signbit(value));
}

// The words are taken in either case, and a NaN may carry text in brackets, even none, provided
// that the bracket is closed: NaN(abc is refused among the number forms above. The sign is
// compared for infinities only; for a NaN it is enough that the value is one.
TEST(FreeFormReal, InfinityAndNaNWords) {
  struct Word {
    std::string_view answer;
    bool nan;
    bool negative;
  };
  constexpr Word words[] = {
      {"Inf", false, false},       {"inf", false, false},     {"-Infinity", false, true},
      {"+INFINITY", false, false}, {"NaN", true, false},      {"nan", true, false},
      {"-NaN", true, true},        {"NaN(abc)", true, false}, {"nan()", true, false},
  };
  for (const auto& w : words) {
    Script script({std::string(w.answer)});
    float value = 0.0F;
    ASSERT_EQ(parse(script, {&value}), FreeFormStatus::ok) << w.answer;
    if (w.nan) {
      EXPECT_TRUE(std::isnan(value)) << w.answer;
    } else {
      EXPECT_TRUE(std::isinf(value)) << w.answer;
      EXPECT_EQ(std::signbit(value), w.negative) << w.answer;
    }
  }
}

// An integer followed by two reals, so that a single read has to switch between target types.
struct Grid {
  std::int32_t NABLOG = 0;
  float FMINLOG = 0.0F;
  float DABLOG = 0.0F;
};

// The order of the targets is the order in which the answers are assigned, and the expected values
// in the tests below depend on it.
FreeFormStatus parse_grid(Script& script, Grid& grid) {
  return parse(script, {&grid.NABLOG, &grid.FMINLOG, &grid.DABLOG});
}

TEST(FreeFormGrid, OneLineCommasBlanksOrThreeLinesGiveTheSameValues) {
  // A comma ending a line is the separator of its value, and so is one
  // opening a line after a value.
  const std::vector<std::vector<std::string>> answers = {
      {"5,-1.0,0.5"},   {"5 -1 .5"},           {"5", "-1.0", "0.5"},   {"  5 ,  -1.0 ,0.5  "},
      {"5\t-1.0\t0.5"}, {"5", "", "-1.0 0.5"}, {"5,", "-1.0,", "0.5"}, {"5", ",-1.0", ",0.5"},
  };
  for (const auto& lines : answers) {
    Script script(lines);
    Grid grid;
    ASSERT_EQ(parse_grid(script, grid), FreeFormStatus::ok) << lines.front();
    EXPECT_EQ(grid.NABLOG, 5) << lines.front();
    EXPECT_EQ(grid.FMINLOG, -1.0F) << lines.front();
    EXPECT_EQ(grid.DABLOG, 0.5F) << lines.front();
    // The read must stop on the line that gives the third value and take none after it; an empty
    // line in between counts as taken.
    EXPECT_EQ(script.taken(), lines.size()) << lines.front();
  }
}

// The three numbers are the grid after the read, so a starting value among them means that the
// variable was skipped.
struct NullCase {
  std::vector<std::string> lines;
  std::int32_t NABLOG;
  float FMINLOG;
  float DABLOG;
};

// A null uses up a variable without storing anything. In 5,,2 the 5 goes to NABLOG, the gap leaves
// FMINLOG at 2.5, and the 2 goes to DABLOG. A count with nothing after its star is that many
// nulls: 2* skips two variables, and the 3 on the next line reaches the third.
TEST(FreeFormGrid, NullValuesAndSlashesLeaveVariablesAsTheyWere) {
  // The grid starts from 7, 2.5, 9.5 in each case.
  const NullCase cases[] = {
      {{","}, 7, 2.5F, 9.5F},  // a lone comma is one null; the others come from the next lines
      {{"/"}, 7, 2.5F, 9.5F},
      {{"5/"}, 5, 2.5F, 9.5F},
      {{"5 / 1 1"}, 5, 2.5F, 9.5F},
      {{"5,/"}, 5, 2.5F, 9.5F},
      {{",,"}, 7, 2.5F, 9.5F},  // two nulls, then the next line's slash
      {{",1,2"}, 7, 1.0F, 2.0F},
      {{"5,,2"}, 5, 2.5F, 2.0F},
      {{"5 , , 2"}, 5, 2.5F, 2.0F},
      {{"5,,,"}, 5, 2.5F, 9.5F},
      {{"5,", ",2"}, 5, 2.5F, 2.0F},  // continuation after a comma: a null
      {{"5", ",2"}, 5, 2.0F, 9.5F},   // continuation after a value: a separator
      {{"5", ",", ",2"}, 5, 2.5F, 2.0F},
      {{"2*", "3"}, 7, 2.5F, 3.0F},
      {{"3*"}, 7, 2.5F, 9.5F},
      {{"1*,2*1.5"}, 7, 1.5F, 1.5F},
      {{"1*5 2*1"}, 5, 1.0F, 1.0F},
      {{"2*, 1"}, 7, 2.5F, 1.0F},
      {{"5 2*/"}, 5, 2.5F, 9.5F},
      {{"2*4"}, 4, 4.0F, 9.5F},  // the third variable meets the next line's slash
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = c.lines;
    // Without this line a case such as a lone comma would run out of input and return end_of_file
    // instead of ok.
    lines.push_back("/");  // anything the read still wants is left unset
    Script script(lines);
    Grid grid{7, 2.5F, 9.5F};
    ASSERT_EQ(parse_grid(script, grid), FreeFormStatus::ok) << c.lines.front();
    EXPECT_EQ(grid.NABLOG, c.NABLOG) << c.lines.front();
    EXPECT_EQ(grid.FMINLOG, c.FMINLOG) << c.lines.front();
    EXPECT_EQ(grid.DABLOG, c.DABLOG) << c.lines.front();
  }
}

// Values are stored as they are met, not all together at the end: the 5 is already in NABLOG when
// `yes` stops the read, and the 1 behind it is never reached. A caller can't count on unchanged
// variables after an error.
TEST(FreeFormGrid, ValuesSetBeforeAnErrorStay) {
  Script script({"5 yes 1"});
  Grid grid{7, 2.5F, 9.5F};
  EXPECT_EQ(parse_grid(script, grid), FreeFormStatus::syntax_error);
  EXPECT_EQ(grid.NABLOG, 5);
  EXPECT_EQ(grid.FMINLOG, 2.5F);
  EXPECT_EQ(grid.DABLOG, 9.5F);
}

TEST(FreeFormVelocities, RepeatCountFillsSeveralVariables) {
  Script script({"3*0.5"});
  float VTS[3] = {0.0F, 0.0F, 0.0F};
  ASSERT_EQ(parse(script, {&VTS[0], &VTS[1], &VTS[2]}), FreeFormStatus::ok);
  EXPECT_EQ(VTS[0], 0.5F);
  EXPECT_EQ(VTS[1], 0.5F);
  EXPECT_EQ(VTS[2], 0.5F);
}

// The nine repeats of 2 fill the integer and both reals; the six left over are dropped along with
// the rest of the line.
TEST(FreeFormVelocities, RepeatCountsSpanTypesAndStopAtTheLastVariable) {
  Script script({"9*2 5", "8"});
  Grid grid;
  ASSERT_EQ(parse_grid(script, grid), FreeFormStatus::ok);
  EXPECT_EQ(grid.NABLOG, 2);
  EXPECT_EQ(grid.FMINLOG, 2.0F);
  EXPECT_EQ(grid.DABLOG, 2.0F);
  std::int32_t next = 0;
  ASSERT_EQ(parse(script, {&next}), FreeFormStatus::ok);
  EXPECT_EQ(next, 8);  // neither the repeats left over nor the 5 reach the next read
}

// The repeated text is converted anew for each target's type. Reusing the integer's 1 for the real
// would give 1.0 in place of 1.5.
TEST(FreeFormVelocities, RepeatedValueIsConvertedForEachVariable) {
  Script script({"2*1.5"});
  std::int32_t count = 0;
  float real = 0.0F;
  ASSERT_EQ(parse(script, {&count, &real}), FreeFormStatus::ok);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(real, 1.5F);

  // A real accepts NaN and an integer does not, so the same token succeeds for the first target
  // and fails for the second, and the first keeps what it got.
  Script bad({"2*NaN"});
  float first = 0.0F;
  std::int32_t second = untouched;
  EXPECT_EQ(parse(bad, {&first, &second}), FreeFormStatus::conversion_error);
  EXPECT_TRUE(std::isnan(first));
  EXPECT_EQ(second, untouched);
}

// A read without variables still stands for a question: it uses up a line, and with no line left
// it reports the end of the input.
TEST(FreeFormVelocities, NoVariablesStillTakesOneLine) {
  Script script({"1 2 3", "4"});
  ASSERT_EQ(parse(script, {}), FreeFormStatus::ok);
  EXPECT_EQ(script.taken(), 1U);
  std::int32_t next = 0;
  ASSERT_EQ(parse(script, {&next}), FreeFormStatus::ok);
  EXPECT_EQ(next, 4);

  Script empty({});
  EXPECT_EQ(parse(empty, {}), FreeFormStatus::end_of_file);
}

TEST(FreeFormWavelength, FourPointZeroD2AndFourHundredAreTheSame) {
  for (std::string_view answer : {"4.0D2", "400"}) {
    Script script({std::string(answer)});
    float WLOBS = 0.0F;
    ASSERT_EQ(parse(script, {&WLOBS}), FreeFormStatus::ok);
    EXPECT_EQ(WLOBS, 400.0F) << answer;
  }
}

// A console whose input is a pipe already holding the whole typed answer text.
class Console {
 public:
  // The text is written before anything reads it, so it must fit in the pipe's buffer or the write
  // would block for good. Closing the write end afterwards lets the reader meet the end of the
  // input after the last byte. An empty text writes zero bytes and passes the check.
  explicit Console(std::string_view typed) {
    if (::pipe(input_.data()) != 0 || ::pipe(output_.data()) != 0) throw std::runtime_error("pipe");
    if (::write(input_[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
      throw std::runtime_error("write");
    }
    ::close(input_[1]);
  }
  // The input's write end was closed in the constructor and is left out here: its number may since
  // belong to another open file.
  ~Console() {
    ::close(input_[0]);
    ::close(output_[0]);
    ::close(output_[1]);
  }
  // A copy would hold the same descriptors, and both destructors would close them.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Hands out the end to read answers from, as output() hands out the end to write to. Both stay
  // owned by the Console, so it must outlive the Units that use them; the tests declare it first
  // for that order.
  int input() const { return input_[0]; }
  int output() const { return output_[1]; }

 private:
  std::array<int, 2> input_{};
  std::array<int, 2> output_{};
};

// Runs `read` and returns the error number it throws, which must name unit -3.
template <typename Read>
std::optional<ErrorNumber> thrown_by(Read read) {
  // Only an IoError is caught; any other exception goes on and fails the test. A read that throws
  // nothing gives nullopt, which differs from every expected number, so a missing error is noticed
  // as well.
  try {
    read();
  } catch (const IoError& error) {
    EXPECT_EQ(error.unit(), console_input_unit);
    EXPECT_FALSE(error.path().empty());
    return error.number();
  }
  return std::nullopt;
}

// The first read takes 1 and drops the 2 and 3, the second passes over the empty line to the 0,
// and the third finds the pipe at its end.
TEST(ConsoleRead, FreeFormReadsOneLinePerQuestion) {
  Console console("1 2 3\n\n  0\n");
  Units units(console.input(), console.output());
  std::int32_t ILINE = untouched;
  read_free_form(units, {&ILINE});
  EXPECT_EQ(ILINE, 1);
  read_free_form(units, {&ILINE});
  EXPECT_EQ(ILINE, 0);
  EXPECT_EQ(thrown_by([&] { read_free_form(units, {&ILINE}); }), ErrorNumber::end_of_file);
}

// Each failing status has its own error number: a syntax error becomes list_directed_syntax and a
// conversion error input_conversion. A line holding the control character 0x1A ends the input,
// even with a 5 on the line after it.
TEST(ConsoleRead, FreeFormErrorsBecomeErrorNumbers) {
  struct Case {
    std::string_view typed;
    ErrorNumber number;
  };
  constexpr Case cases[] = {
      {"yes\n", ErrorNumber::list_directed_syntax},
      {"no\n", ErrorNumber::input_conversion},
      {"2147483648\n", ErrorNumber::input_conversion},
      {"", ErrorNumber::end_of_file},
      {"\n  \n", ErrorNumber::end_of_file},
      {"\x1a\n5\n", ErrorNumber::end_of_file},
  };
  for (const auto& c : cases) {
    Console console(c.typed);
    Units units(console.input(), console.output());
    std::int32_t value = untouched;
    EXPECT_EQ(thrown_by([&] { read_free_form(units, {&value}); }), c.number) << c.typed;
  }
}

// A scripted line known beforehand to read as one real is taken as that
// value; every read, of one real or of anything else, must end as the same
// read of a script that knows nothing.
TEST(ConsoleRead, ScriptedLinesKnownToReadAsARealReadAsTheirText) {
  const long rounds = std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? 200'000 : 20'000;
  // The pieces are joined with nothing between them, so they form new tokens: 2* and 7 make a
  // repeat, 7 and .5 make 7.5. The blank piece separates values and the empty one can leave a line
  // empty.
  const std::string_view pieces[] = {"500.1234", "-0.05", "26.01", "1e3", "4383545D-4", " ", ",",  "/",
                                     "2*",       "x",     "",      "inf", "+.",         "7", ".5", "1.2.3"};
  std::mt19937 random(20261223);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(1, 3);
  std::uniform_int_distribution<int> kind(0, 5);
  std::vector<std::string> lines;
  std::vector<std::optional<float>> read_as;
  for (long i = 0; i < rounds; ++i) {
    std::string line;
    for (int p = count(random); p > 0; --p) line += pieces[piece(random)];
    // Known only where the read of the line alone gives a value: no null
    // value, no keep mark, no repeat count that could leave the variable.
    float value = 0.0F;
    const AnswerTarget target = &value;
    std::optional<float> known;
    if (line.find_first_of(",/*") == std::string::npos &&
        parse_free_form_line(line, std::span<const AnswerTarget>(&target, 1)) == FreeFormStatus::ok) {
      known = value;
    }
    lines.push_back(line);
    read_as.push_back(known);
  }
  // Nothing is typed here, so what either Units reads can come only from its script.
  Console console("");
  Units known(console.input(), console.output());
  Units unknown(console.input(), console.output());
  // The two lists run in parallel: read_as[i] is the value of lines[i], or nothing where the line
  // must be read from its text.
  known.script_console(lines, read_as);
  unknown.script_console(lines);
  std::size_t taken_known = 0;
  for (long i = 0; i < rounds; ++i) {
    // 0 to 3 read one real, 4 an integer and 5 two reals. The last two kinds may meet a line with
    // a known real value, which must not change what they get.
    const int read = kind(random);
    // Both sides start from the same sentinels, so variables that neither read stores compare
    // equal and a store on one side alone shows.
    float real_a = -3.0F;
    float real_b = -3.0F;
    std::int32_t integer_a = untouched;
    std::int32_t integer_b = untouched;
    float second_a = -5.0F;
    float second_b = -5.0F;
    // This has to be asked before the read, which moves the script on to another line.
    const bool was_known = known.next_scripted_line() && known.next_scripted_line()->read_as;
    std::optional<ErrorNumber> error_a;
    std::optional<ErrorNumber> error_b;
    if (read < 4) {
      error_a = thrown_by([&] { read_free_form(known, {&real_a}); });
      error_b = thrown_by([&] { read_free_form(unknown, {&real_b}); });
      if (was_known) ++taken_known;
    } else if (read == 4) {
      error_a = thrown_by([&] { read_free_form(known, {&integer_a}); });
      error_b = thrown_by([&] { read_free_form(unknown, {&integer_b}); });
    } else {
      error_a = thrown_by([&] { read_free_form(known, {&real_a, &second_a}); });
      error_b = thrown_by([&] { read_free_form(unknown, {&real_b, &second_b}); });
    }
    ASSERT_EQ(error_a, error_b) << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(real_a), std::bit_cast<std::uint32_t>(real_b)) << i;
    ASSERT_EQ(integer_a, integer_b) << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(second_a), std::bit_cast<std::uint32_t>(second_b)) << i;
    // Equal values are not enough: both scripts must also stand at the same line, or one read took
    // more lines than the other and later rounds would compare different questions.
    ASSERT_EQ(known.next_scripted_line().has_value(), unknown.next_scripted_line().has_value()) << i;
    // A read may take several lines, over blanks or for a second real, so the script can run out
    // before the rounds do.
    if (!known.next_scripted_line()) break;
    ASSERT_EQ(known.next_scripted_line()->line, unknown.next_scripted_line()->line) << i;
  }
  // Guards against a test that passes without testing: with 20,000 rounds, more than 2,000
  // single-real reads must have begun at a line with a known value.
  EXPECT_GT(taken_known, static_cast<std::size_t>(rounds / 10)) << "the known lines were hardly read";
}

// A carriage return before the line feed does not become part of the value, and a last line
// without a line feed is still an answer.
TEST(ConsoleRead, FreeFormGridAcrossLinesWithCarriageReturns) {
  Console console("5\r\n-1.0\r\n0.5");
  Units units(console.input(), console.output());
  Grid grid;
  read_free_form(units, {&grid.NABLOG, &grid.FMINLOG, &grid.DABLOG});
  EXPECT_EQ(grid.NABLOG, 5);
  EXPECT_EQ(grid.FMINLOG, -1.0F);
  EXPECT_EQ(grid.DABLOG, 0.5F);
}

// Commas and slashes are plain text in this kind of read. The first line has 16 characters, its
// carriage return not among them, and is padded with 64 blanks to 80. The name of 97 characters is
// cut to 80, and the 17 left over do not turn up in the next read, which gets the empty line.
TEST(ConsoleRead, WholeLineKeepsLeadingBlanksCutsAndPads) {
  const std::string long_name = "HD" + std::string(95, 'x');
  Console console("   HD 140283, /a\r\n" + long_name + "\n\nlast");
  Units units(console.input(), console.output());
  FixedText<80> STAR;
  read_whole_line(units, STAR.span());
  EXPECT_EQ(STAR.view(), "   HD 140283, /a" + std::string(64, ' '));
  read_whole_line(units, STAR.span());
  EXPECT_EQ(STAR.view(), long_name.substr(0, 80));
  read_whole_line(units, STAR.span());  // an empty line is an answer
  EXPECT_EQ(STAR.view(), std::string(80, ' '));
  read_whole_line(units, STAR.span());
  EXPECT_EQ(STAR.view(), "last" + std::string(76, ' '));
  EXPECT_EQ(thrown_by([&] { read_whole_line(units, STAR.span()); }), ErrorNumber::end_of_file);
}

// A line cut short (its start only is kept): what the read serves within the
// kept part reads as before; a read that needs what lies past it fails
// rather than taking the cut for the line's end.
TEST(FreeForm, CutLineServesOnlyWhatItHolds) {
  struct Case {
    std::string_view kept;
    std::size_t targets;
    FreeFormStatus status;
    std::int32_t first;
  };
  // What decides is whether the kept part shows where a value ends. In `5 6` the blank closes the
  // 5, which is stored, but the 6 touches the cut and might be the start of 67, so the read fails
  // there. For the same reason `5 ` serves one variable and a bare `5` none.
  const Case cases[] = {
      {"5 ", 1, FreeFormStatus::ok, 5},  // served; the rest is ignored anyway
      {"5,", 1, FreeFormStatus::ok, 5},
      {"7 /", 2, FreeFormStatus::ok, 7},                      // a slash ends the read within the kept part
      {"5", 1, FreeFormStatus::conversion_error, untouched},  // the token may go on
      {"5 6", 2, FreeFormStatus::conversion_error, 5},
      {"5   ", 2, FreeFormStatus::conversion_error, 5},  // the next value lies past the cut
      {"    ", 1, FreeFormStatus::conversion_error, untouched},
  };
  for (const Case& c : cases) {
    // The second line would satisfy any of these reads, so one that wrongly went on past the cut
    // would succeed and show itself in the status and the count.
    Script script({std::string(c.kept), "9 9"});
    std::int32_t first = untouched;
    std::int32_t second = untouched;
    const std::array<AnswerTarget, 2> targets = {&first, &second};
    // The last argument tells the parser whether the line it holds was cut; it answers yes while
    // the first line is the only one taken.
    const FreeFormStatus status = parse_free_form(
        script.source(), std::span<const AnswerTarget>(targets.data(), c.targets), [&] { return script.taken() == 1; });
    EXPECT_EQ(status, c.status) << '"' << c.kept << '"';
    EXPECT_EQ(first, c.first) << '"' << c.kept << '"';
    EXPECT_EQ(script.taken(), 1U) << '"' << c.kept << "\": the next line belongs to the next question";
  }
}

}  // namespace
}  // namespace ewdeck::textio
