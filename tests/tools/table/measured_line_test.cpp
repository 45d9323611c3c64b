// The numbers a session would read as answers, taken from a table's columns.
#include "tools/table/measured_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/console_answers.h"

namespace ewdeck::tools {
namespace {

TEST(AnswerValue, NumbersAsASessionReadsThem) {
  struct Case {
    std::string_view text;
    float value;
  };
  const Case cases[] = {
      {"438.3545", 438.3545F}, {"4.383545E2", 438.3545F}, {"4383545D-4", 438.3545F},
      {"26", 26.0F},           {"26.01", 26.01F},         {"+0.001", 0.001F},
      {"-1", -1.0F},           {"1e-40", 1e-40F},
  };
  for (const Case& c : cases) {
    const std::optional<float> value = answer_value(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(*answer_value("inf")));
  // Not one number on its own: a word, separators, a repeat count, the keep mark.
  for (const std::string_view text : {"", "x", "1,2", "2*3", "/", "1/", "1 2", "1.2.3", "--1", "1e"}) {
    EXPECT_FALSE(answer_value(text).has_value()) << '\'' << text << '\'';
  }
}

TEST(AnswerInteger, CountsAsASessionReadsThem) {
  EXPECT_EQ(answer_integer("5"), 5);
  EXPECT_EQ(answer_integer("5.9"), 5);
  EXPECT_EQ(answer_integer("-2"), -2);
  for (const std::string_view text : {"", "five", "2147483648", "5,", "3*1"}) {
    EXPECT_FALSE(answer_integer(text).has_value()) << text;
  }
}

// A text a session takes alone as one answer is the read's one token, so
// answer_value converts it as such; it must give what the read of the text as
// a whole line gives, and refuse every text that line reads otherwise.
TEST(AnswerValue, ReadsAsTheWholeLineWouldRead) {
  const std::string_view pieces[] = {"500.1234", "-0.05", "e3",  "D-4", "26", ".", "+", " ",  ",",  "/",
                                     "*",        "x",     "inf", "nan", "1",  "'", "T", "\t", "q2", "0"};
  std::mt19937 random(20261225);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 3);
  for (int round = 0; round < 50'000; ++round) {
    std::string text;
    for (int p = count(random); p > 0; --p) text += pieces[piece(random)];
    const std::optional<float> value = answer_value(text);
    float read = -2.0F;
    const textio::AnswerTarget target = &read;
    const bool alone = !text.empty() && text.find_first_of(" \t\r,/*") == std::string::npos;
    const bool reads = textio::parse_free_form_line(text, std::span<const textio::AnswerTarget>(&target, 1)) ==
                       textio::FreeFormStatus::ok;
    ASSERT_EQ(value.has_value(), alone && reads) << '"' << text << '"';
    if (value) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(*value), std::bit_cast<std::uint32_t>(read)) << text;
    }
    std::int32_t count_read = -2;
    const textio::AnswerTarget count_target = &count_read;
    const std::optional<std::int32_t> integer = answer_integer(text);
    const bool counts = textio::parse_free_form_line(text, std::span<const textio::AnswerTarget>(&count_target, 1)) ==
                        textio::FreeFormStatus::ok;
    ASSERT_EQ(integer.has_value(), alone && counts) << '"' << text << '"';
    if (integer) {
      ASSERT_EQ(*integer, count_read) << text;
    }
  }
}

// The script's lines that are a row's texts read as the row's values, which
// answer_value read from those texts: every reading given is the one of its
// line, and each text of each row the script keeps is known.
TEST(ScriptedReadings, EveryRowTextReadsAsItsValue) {
  std::mt19937 random(20261224);
  const std::string_view forms[] = {"500.1234", "5.001234E2", "0.05", "26.01", "1", "0", "26", "12.5", "-0.5"};
  std::uniform_int_distribution<std::size_t> form(0, std::size(forms) - 1);
  std::uniform_int_distribution<int> chance(0, 9);
  for (int round = 0; round < 200; ++round) {
    std::vector<MeasuredLine> table(static_cast<std::size_t>(chance(random)) * 5);
    std::vector<char> left_out(table.size(), 0);
    std::vector<std::string> lines{"S001", "0", "1"};
    std::size_t kept_texts = 0;
    for (std::size_t r = 0; r < table.size(); ++r) {
      MeasuredLine& row = table[r];
      float* const values[] = {&row.WLOBS, &row.WLTOL, &row.EW, &row.CODE1};
      for (std::size_t c = 0; c < 4; ++c) {
        row.columns[c] = std::string(forms[form(random)]);
        *values[c] = *answer_value(row.columns[c]);
      }
      left_out[r] = chance(random) == 0 ? 1 : 0;
      if (left_out[r] != 0) continue;
      lines.emplace_back("1");
      for (const std::string& text : row.columns) lines.push_back(text);
      kept_texts += 4;
    }
    lines.emplace_back("0");
    lines.emplace_back("model.dat");
    std::vector<const MeasuredLine*> rows;
    for (const MeasuredLine& row : table) rows.push_back(&row);
    const std::vector<std::optional<float>> readings = scripted_readings(lines, rows, left_out);
    ASSERT_EQ(readings.size(), lines.size());
    std::size_t known = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!readings[i]) continue;
      ++known;
      const std::optional<float> read = answer_value(lines[i]);
      ASSERT_TRUE(read.has_value()) << lines[i];
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*readings[i]), std::bit_cast<std::uint32_t>(*read)) << lines[i];
    }
    // A yes that is also the next row's text may be taken for it, and the
    // row's texts then missed: never a wrong reading, only fewer.
    EXPECT_LE(known, kept_texts + 1);
    EXPECT_GE(known, kept_texts / 2);
  }
}

}  // namespace
}  // namespace ewdeck::tools
