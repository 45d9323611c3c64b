// The guess at a list's order that decides how check's duplicate test first
// reads it: records taken evenly through the file, their wavelengths in
// order or not; records that do not read are passed over.
#include "tools/check/order_sample.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "synthetic_line_list.h"

namespace ewdeck::tools {
namespace {

// The guess for a list of these records, written to a file of its own.
bool guess(const std::vector<std::string>& records) {
  const test_support::TempDir dir;
  const std::string content = test_support::lines(records);
  const int fd = open(dir.put("lines.dat", content).c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const bool in_order = sampled_in_order(fd, 0, static_cast<std::int64_t>(content.size()), 166);
  close(fd);
  return in_order;
}

TEST(OrderSample, TellsAListInOrderFromOthers) {
  bench::SyntheticLineList list(3);
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) records.push_back(list.record(i, 3000));
  std::vector<std::string> damaged = records;  // unreadable records and NaN wavelengths among them
  for (std::size_t i = 0; i < damaged.size(); i += 7) damaged[i] = i % 2 == 0 ? "        NaN" : "   *36.6013";
  std::vector<std::string> two = records;  // two lists in order, one after the other
  two.insert(two.end(), records.begin(), records.end());
  std::vector<std::string> shuffled = records;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));

  EXPECT_TRUE(guess(records));
  EXPECT_TRUE(guess(damaged));
  EXPECT_TRUE(guess({records.front()}));
  EXPECT_FALSE(guess(two));
  EXPECT_FALSE(guess(shuffled));
  EXPECT_FALSE(guess(std::vector<std::string>(records.rbegin(), records.rend())));
}

// A record right after a long line ends near the end of its sample's read:
// its layout check must not read past what the sample holds (the sanitizer
// build sees such a read).
TEST(OrderSample, ARecordEndingNearTheEndOfItsReadIsCheckedWithinIt) {
  bench::SyntheticLineList list(5);
  const std::string record = list.record(0, 1);
  for (std::size_t length = 3880; length <= 4000; length += 3) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(guess({std::string(length, 'x'), record}));
  }
}

}  // namespace
}  // namespace ewdeck::tools
