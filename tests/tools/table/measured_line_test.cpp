// The numbers a session would read as answers, taken from a table's columns.
#include "tools/table/measured_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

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

}  // namespace
}  // namespace ewdeck::tools
