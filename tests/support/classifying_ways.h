// The ways the readability check classifies a record's bytes, for the
// tests that hold each way to the others: a parameterised test takes every
// way in turn, and one this processor lacks is skipped and says so, never
// passed as if it had been tested. Header only.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "textio/plain_record.h"

namespace test_support {

using Blocks = ewdeck::textio::PlainRecordCheck::Blocks;

inline constexpr std::array<Blocks, 3> classifying_ways{Blocks::sixteen, Blocks::thirty_two, Blocks::sixty_four};

inline std::string way_name(Blocks blocks) {
  switch (blocks) {
    case Blocks::widest:
      return "widest";
    case Blocks::sixteen:
      return "sixteen";
    case Blocks::thirty_two:
      return "thirty_two";
    case Blocks::sixty_four:
      return "sixty_four";
  }
  return "unknown";
}

// For INSTANTIATE_TEST_SUITE_P: the way's name as the test's.
struct WayName {
  std::string operator()(const testing::TestParamInfo<Blocks>& info) const { return way_name(info.param); }
};

// A test of one way: skipped where the processor lacks it. With `as_widest`,
// the checks a search or a tool builds in the test take the way too.
class ClassifyingWay : public testing::TestWithParam<Blocks> {
 protected:
  void SetUp() override {
    if (!ewdeck::textio::PlainRecordCheck::has(GetParam())) {
      GTEST_SKIP() << "this processor lacks the instructions of the way " << way_name(GetParam());
    }
  }
  void TearDown() override { ewdeck::textio::PlainRecordCheck::take_as_widest(Blocks::widest); }

  // The checks built from here on, by the test or by what it runs, take the way.
  static void take_as_widest() { ewdeck::textio::PlainRecordCheck::take_as_widest(GetParam()); }
};

}  // namespace test_support

#define EWDECK_FOR_EVERY_CLASSIFYING_WAY(suite) \
  INSTANTIATE_TEST_SUITE_P(Ways, suite, testing::ValuesIn(test_support::classifying_ways), test_support::WayName())
