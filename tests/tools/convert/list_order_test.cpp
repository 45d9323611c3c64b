// The keys put records in the order a stable sort by their WL fields'
// characters gives (memcmp's order, ties as they came), whatever the
// characters.
#include "tools/convert/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace ewdeck::tools {
namespace {

TEST(ListOrder, KeysSortAsAStableSortOfTheCharacters) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    // Few distinct texts, so that ties are many; some of any bytes at all.
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i) {
      std::string text(order_key_columns, ' ');
      if (i % 5 == 0) {
        for (char& c : text) c = static_cast<char>(random() % 256);
      } else {
        const std::string digits = std::to_string(random() % 100'000'000);
        const std::string fixed = digits.substr(0, digits.size() > 4 ? digits.size() - 4 : 0) + '.' +
                                  std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') +
                                  digits.substr(digits.size() > 4 ? digits.size() - 4 : 0);
        text.replace(order_key_columns - fixed.size(), fixed.size(), fixed);
      }
      texts.push_back(text);
    }
    const std::size_t count = 1 + random() % 3'000;
    std::vector<std::string> records(count);
    for (std::string& r : records) r = texts[random() % texts.size()];

    std::vector<std::size_t> expected(count);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
      return std::memcmp(records[a].data(), records[b].data(), order_key_columns) < 0;
    });
    std::vector<OrderKey> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(order_key(records[i].data(), i));
    std::shuffle(keys.begin(), keys.end(), random);  // the keys' own order must not matter
    sort_keys(keys);
    std::vector<std::size_t> sorted;
    for (const OrderKey& key : keys) sorted.push_back(key.index);
    ASSERT_EQ(sorted, expected);
  }
}

}  // namespace
}  // namespace ewdeck::tools
