// The tools' reading of a record's wavelength and code, by its shortcuts
// (plain fields converted without the general conversion, the codes already
// seen taken from a table), gives bit for bit what the record layer's decode
// gives.
#include "tools/line_list/record_key_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "support/line_list_record.h"
#include "textio/input_editing.h"

namespace ewdeck::tools {
namespace {

// A wavelength field: mostly as F11.4 writes it, across the whole range of
// its digits (past 2^24 too), and sometimes otherwise.
std::string wavelength(std::mt19937& random) {
  char text[64];
  const double value = static_cast<double>(random() % 2000000000ULL) / 1e4 * (random() % 4 == 0 ? 1e-3 : 1.0);
  switch (random() % 8) {
    case 0:
      std::snprintf(text, sizeof text, "%11.3f", value);
      break;
    case 1:
      std::snprintf(text, sizeof text, "%11.4f", -value);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%011.4f", value);
      break;
    default:
      std::snprintf(text, sizeof text, "%11.4f", value);
  }
  std::string field(text);
  field.resize(11, ' ');
  if (random() % 12 == 0) field[random() % 11] = ' ';
  return field;
}

TEST(RecordKeyReader, ShortcutsGiveTheRecordLayersValues) {
  std::mt19937 random(12);
  const char* codes[] = {"26.00", "26.01", " 26.0", "26.010", "-1.00", "  0.00", "92.02", "   .5"};
  RecordKeyReader reading;
  int compared = 0;
  for (int i = 0; i < 300000; ++i) {
    std::string record = test_support::good_record("1.0", codes[random() % std::size(codes)]);
    record.replace(0, 11, wavelength(random));
    // The record where a reader leaves it: readable bytes after it.
    const std::string buffer = record + std::string(textio::RecordReader::read_slack, '\n');
    const std::string_view view(buffer.data(), record.size());

    deck::RunState s;
    const deck::RecordTargets targets(s);
    const bool readable = textio::decode_record(record, deck::line_list_layout, targets.targets()).ok();
    ASSERT_EQ(reading.read_key(view), readable) << record.substr(0, 24);
    if (!readable) continue;
    ++compared;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reading.WL()), std::bit_cast<std::uint32_t>(s.WL)) << record.substr(0, 11);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reading.CODE()), std::bit_cast<std::uint32_t>(s.CODE))
        << record.substr(18, 6);
  }
  EXPECT_GT(compared, 250000);
}

// More codes than the table of codes holds, in random order: the codes that
// push one another out of it still read as the record layer reads them.
TEST(RecordKeyReader, ManyCodesThroughTheTableOfCodes) {
  std::mt19937 random(21);
  std::vector<std::string> codes;
  for (int z = 1; z <= 99; ++z) {
    for (int ion = 0; ion < 4; ++ion) {
      char text[8];
      std::snprintf(text, sizeof text, "%d.%02d", z, ion);
      codes.emplace_back(text);
    }
  }
  RecordKeyReader reading;
  for (int i = 0; i < 100000; ++i) {
    // Runs of one code, as lists often hold them, between jumps to any other.
    const std::string& code = codes[random() % (i % 7 == 0 ? codes.size() : 8)];
    const std::string record = test_support::good_record("500.0", code);
    const std::string buffer = record + std::string(textio::RecordReader::read_slack, '\n');
    deck::RunState s;
    const deck::RecordTargets targets(s);
    ASSERT_EQ(textio::decode_record(record, deck::line_list_layout, targets.targets()).error,
              textio::DecodeError::none);
    ASSERT_TRUE(reading.read_key(std::string_view(buffer.data(), record.size())));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(reading.CODE()), std::bit_cast<std::uint32_t>(s.CODE)) << code;
  }
}

}  // namespace
}  // namespace ewdeck::tools
