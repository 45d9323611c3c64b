// A packed record comes back as the record it was, for the lines of each
// format: the columns a packing leaves out are the blank record's in every
// record such a line edits.
#include "tools/convert/record_packing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/convert/list_record.h"

namespace ewdeck::tools {
namespace {

std::string edited(const ListLine& line) {
  std::array<char, list_record_columns> record{};
  edit_list_record(line, record);
  return {record.data(), record.size()};
}

TEST(RecordPacking, TheBlankRecordIsALineWithoutValues) {
  const std::span<const char, list_record_columns> blank = blank_list_record();
  EXPECT_EQ(std::string(blank.data(), blank.size()), edited(ListLine{}));
}

// Random lines, with zeros of both signs and values too wide for their
// fields (asterisks), in the fields each format fills.
TEST(RecordPacking, RandomLinesOfEachFormatComeBackWhole) {
  std::mt19937 random(11);
  const auto real = [&](float typical) {
    switch (random() % 6) {
      case 0:
        return 0.0F;
      case 1:
        return -0.0F;
      case 2:
        return typical * 1.0e7F;
      default:
        return typical * (static_cast<float>(random() % 20'001) / 10'000.0F - 1.0F);
    }
  };
  const auto text = [&]() {
    static constexpr std::string_view words[] = {"", "5s 3D", "(3P*) z5S*", "0123456789"};
    const std::string_view word = words[random() % std::size(words)];
    std::array<char, 10> label{};
    label.fill(' ');
    for (std::size_t i = 0; i < word.size(); ++i) label[i] = word[i];
    return label;
  };
  for (const bool levels : {false, true}) {
    SCOPED_TRACE(levels ? "long format" : "short format");
    const RecordPacking packing(levels);
    std::vector<char> packed(packing.width());
    for (int i = 0; i < 20'000; ++i) {
      ListLine line;
      line.wl = real(500.0F);
      line.gflog = real(5.0F);
      line.code = real(26.0F);
      line.e = real(50'000.0F);
      line.gammar = real(8.0F);
      line.gammas = real(6.0F);
      line.gammaw = real(7.0F);
      const std::array<char, 10> ref = text();
      std::copy_n(ref.begin(), line.ref.size(), line.ref.begin());
      if (levels) {
        line.xj = real(5.0F);
        line.label = text();
        line.ep = real(50'000.0F);
        line.xjp = real(5.0F);
        line.labelp = text();
        line.lande = static_cast<std::int32_t>(random() % 200'001) - 100'000;
        line.landeg = static_cast<std::int32_t>(random() % 6'001) - 1'000;
      }
      const std::string record = edited(line);
      packing.pack(std::span<const char, list_record_columns>(record.data(), record.size()), packed.data());
      std::string back(list_record_columns, '?');
      packing.unpack(packed.data(), std::span<char, list_record_columns>(back.data(), back.size()));
      ASSERT_EQ(back, record);
    }
  }
}

// A short-format packing holds no level: a record with one is not a short-format line's.
TEST(RecordPacking, AShortPackingLeavesTheLevelsOut) {
  ListLine line;
  line.wl = 500.0F;
  line.ep = 12'345.0F;
  const std::string record = edited(line);
  const RecordPacking packing(false);
  std::vector<char> packed(packing.width());
  packing.pack(std::span<const char, list_record_columns>(record.data(), record.size()), packed.data());
  std::string back(list_record_columns, '?');
  packing.unpack(packed.data(), std::span<char, list_record_columns>(back.data(), back.size()));
  line.ep = 0.0F;
  EXPECT_EQ(back, edited(line));
  EXPECT_LT(packing.width(), RecordPacking(true).width());
}

}  // namespace
}  // namespace ewdeck::tools
