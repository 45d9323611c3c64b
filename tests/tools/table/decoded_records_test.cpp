/*
 * Holds a DecodedRecord, built once from a record's text, to what decoding that text straight into
 * a run state gives. Each state is first filled with junk, then written through the pointers and
 * spans its RecordTargets hands out, either by decode_record or by assign. The variables are read
 * back through fresh targets as a list of texts to compare. A record the direct decode refuses
 * must give no DecodedRecord at all.
 */
#include "tools/table/decoded_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "support/line_list_record.h"

namespace ewdeck::tools {
namespace {

// Every variable a decode writes, as text, so that two states compare field by field.
std::vector<std::string> variables_of(deck::RunState& s) {
  const deck::RecordTargets targets(s);
  std::vector<std::string> shown;
  for (const textio::InTarget& target : targets.targets()) {
    if (const auto* integer = std::get_if<std::int32_t*>(&target)) {
      shown.push_back("I" + std::to_string(**integer));
    } else if (const auto* real = std::get_if<float*>(&target)) {
      // The bits are shown, not the decimal value, so 0.0 and -0.0 differ and a NaN equals itself
      // when its bits agree.
      shown.push_back("F" + std::to_string(std::bit_cast<std::uint32_t>(**real)));
    } else {
      const std::span<char> text = std::get<std::span<char>>(target);
      shown.push_back("A" + std::string(text.begin(), text.end()));
    }
  }
  return shown;
}

// Values a session had from the record before: the decode must replace them all.
void fill_with_leftovers(deck::RunState& s) {
  // The targets object is const, but the pointers and spans in it still lead to the state's own
  // variables, so writing through them changes s.
  const deck::RecordTargets targets(s);
  for (const textio::InTarget& target : targets.targets()) {
    if (const auto* integer = std::get_if<std::int32_t*>(&target)) {
      **integer = -777;
    } else if (const auto* real = std::get_if<float*>(&target)) {
      **real = -7.77e7f;
    } else {
      const std::span<char> text = std::get<std::span<char>>(target);
      std::fill(text.begin(), text.end(), '#');
    }
  }
}

std::vector<test_support::LineListEntry> entries() {
  std::vector<test_support::LineListEntry> all;
  all.push_back(test_support::every_field_set());
  all.push_back({});  // zeros and blank texts
  test_support::LineListEntry negative = test_support::every_field_set();
  negative.gflog = -3.125;
  negative.e = -12.5;
  negative.alpha = -0.015;
  negative.label = "";
  negative.ref = "K88";
  all.push_back(negative);
  test_support::LineListEntry wide = test_support::every_field_set();
  wide.wl = 123456.7891;
  wide.code = 26.01;
  wide.lande = -9999;
  all.push_back(wide);
  return all;
}

TEST(DecodedRecord, GivesTheVariablesTheSessionsDecodeGives) {
  for (const test_support::LineListEntry& entry : entries()) {
    const std::string record = test_support::line_list_record(entry);
    auto direct = std::make_unique<deck::RunState>();
    fill_with_leftovers(*direct);
    {
      const deck::RecordTargets targets(*direct);
      ASSERT_TRUE(textio::decode_record(record, deck::line_list_record, targets.targets())) << record;
    }
    const std::optional<DecodedRecord> decoded = DecodedRecord::of(record);
    ASSERT_TRUE(decoded.has_value()) << record;
    // Two stars in turn, each from its own leftovers.
    for (int star = 0; star < 2; ++star) {
      // Both rounds assign from the same decoded record, so an assign that used it up or altered
      // it would show in the second.
      auto taken = std::make_unique<deck::RunState>();
      fill_with_leftovers(*taken);
      const deck::RecordTargets targets(*taken);
      decoded->assign(targets.targets());
      EXPECT_EQ(variables_of(*taken), variables_of(*direct)) << record;
    }
  }
}

TEST(DecodedRecord, NoneForARecordTheSessionCannotDecode) {
  std::string record = test_support::line_list_record(test_support::every_field_set());
  // The text put in is as long as the seven characters it replaces, so the fields after it keep
  // their columns.
  record.replace(11, 7, "  x.123");  // GFLOG, columns 12-18
  deck::RunState s;
  const deck::RecordTargets targets(s);
  ASSERT_FALSE(textio::decode_record(record, deck::line_list_record, targets.targets()));
  EXPECT_FALSE(DecodedRecord::of(record).has_value());
}

}  // namespace
}  // namespace ewdeck::tools
