// The bulk readability check may only ever say "plain" for a record whose
// decode cannot fail; everything else it hands back to the exact decode.
#include "textio/plain_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "realistic_line_list.h"
#include "support/classifying_ways.h"
#include "synthetic_line_list.h"
#include "textio/field_list.h"
#include "textio/input_editing.h"

namespace ewdeck::textio {
namespace {

bool decodes(std::string_view record) {
  deck::RunState s;
  const deck::RecordTargets targets(s);
  return decode_record(record, deck::line_list_layout, targets.targets()).ok();
}

const PlainRecordCheck& line_list_check() {
  static const PlainRecordCheck check(deck::line_list_layout);
  return check;
}

// The way of 16 columns at a time, the others' reference.
const PlainRecordCheck& sixteen_check() {
  static const PlainRecordCheck check(deck::line_list_layout, PlainRecordCheck::Blocks::sixteen);
  return check;
}

// The tests that hold every way of classifying the bytes to the 16-column way.
class PlainRecordWays : public test_support::ClassifyingWay {
 protected:
  const PlainRecordCheck way_check{deck::line_list_layout, GetParam()};
};
EWDECK_FOR_EVERY_CLASSIFYING_WAY(PlainRecordWays);

std::string base_record() { return bench::SyntheticLineList(7).record(0, 2); }

// Puts `text` at column `column` (from 1) of the record, right-aligned in `width`.
std::string with_field(std::string record, std::size_t column, std::size_t width, std::string_view text) {
  std::string field(width, ' ');
  field.replace(width - text.size(), text.size(), text);
  record.replace(column - 1, width, field);
  return record;
}

TEST(PlainRecordCheck, OrdinaryRecordsArePlain) {
  bench::SyntheticLineList list(3);
  for (int i = 0; i < 1000; ++i) {
    const std::string record = list.record(i, 1000);
    EXPECT_TRUE(line_list_check().is_plain(record)) << record;
  }
}

struct FieldCase {
  std::size_t column;
  std::size_t width;
  const char* text;
  bool plain;    // what the check must say
  bool decodes;  // what the exact decode says
};

TEST(PlainRecordCheck, FieldsLeftToTheExactDecode) {
  // Columns: WL 1-11 (F11.4), CODE 19-24 (F6.2), NBLO 103-104 (I2), ISO1 107-109 (I3), ALPHA 161-166 (F6.3).
  const FieldCase cases[] = {
      {1, 11, "-500.0000", true, true}, {1, 11, "+ 5 0 0 . 0", true, true},
      {1, 11, "5000000", true, true},   {19, 6, "-", true, true},
      {19, 6, ".", true, true},         {19, 6, "", true, true},
      {1, 11, "5.0.0", false, false},   {1, 11, "500.0E1", false, true},
      {1, 11, "1.5-2", false, true},    {1, 11, "5-", false, true},
      {1, 11, "--5", false, false},     {1, 11, "5,0", false, false},
      {1, 11, "\t500.0", false, true},  {1, 11, "500.0\t", false, false},
      {1, 11, "inf", false, true},      {1, 11, "***********", false, false},
      {103, 2, "1.", false, false},     {103, 2, "-1", true, true},
      {103, 2, "1-", false, false},     {107, 3, "1 2", true, true},
      {107, 3, "E1", false, false},     {161, 6, "0.25x", false, false},
      {161, 6, ". -5", false, true},    {19, 6, "26,01", false, false},
  };
  for (const FieldCase& c : cases) {
    const std::string record = with_field(base_record(), c.column, c.width, c.text);
    EXPECT_EQ(line_list_check().is_plain(record), c.plain) << '\'' << c.text << "' at column " << c.column;
    EXPECT_EQ(decodes(record), c.decodes) << '\'' << c.text << "' at column " << c.column;
  }
}

TEST(PlainRecordCheck, ShortAndLongRecords) {
  const std::string record = base_record();
  // Missing columns read as blanks; a longer record is judged on its fields only.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{5}, std::size_t{11}, std::size_t{100}, std::size_t{160}, std::size_t{163}}) {
    EXPECT_TRUE(line_list_check().is_plain(record.substr(0, size))) << size;
  }
  EXPECT_TRUE(line_list_check().is_plain(record + "trailing text, with commas, 1.2.3"));
  // Text columns may hold anything.
  EXPECT_TRUE(line_list_check().is_plain(with_field(record, 43, 10, "a,b\t*E.-+")));
}

TEST(PlainRecordCheck, InBufferAgreesWithTheCopy) {
  const std::string record = base_record();
  std::string buffer = record + '\n' + std::string(PlainRecordCheck::window, 'x');
  EXPECT_TRUE(line_list_check().is_plain_in_buffer(std::string_view(buffer.data(), record.size())));
  buffer[20] = '?';
  EXPECT_FALSE(line_list_check().is_plain_in_buffer(std::string_view(buffer.data(), record.size())));
  // Bytes after the record's end never count, whatever they are.
  EXPECT_TRUE(line_list_check().is_plain_in_buffer(std::string_view(buffer.data(), 18)));
}

TEST(PlainRecordCheck, LayoutsItCannotSpeakFor) {
  EXPECT_FALSE(PlainRecordCheck(field_list<"A">).usable());          // as wide as its variable
  EXPECT_FALSE(PlainRecordCheck(field_list<"I10">).usable());        // ten digits may leave the int32 range
  EXPECT_FALSE(PlainRecordCheck(field_list<"F39.2">).usable());      // 39 digits may pass the largest float
  EXPECT_FALSE(PlainRecordCheck(field_list<"190X,F5.1">).usable());  // beyond the window
  EXPECT_TRUE(PlainRecordCheck(field_list<"I9,F38.2,A4">).usable());
  EXPECT_FALSE(PlainRecordCheck(field_list<"A">).is_plain("anything"));
}

// Random records built from the bytes that matter: whenever the check says
// plain, the exact decode must succeed. (The converse is not required.)
TEST(PlainRecordCheck, NeverPlainWhenTheDecodeFails) {
  const std::string alphabet = "0123456789      ..++--,eEdDqQ\t*xInN\r\x1a";
  std::mt19937_64 random(12345);
  const std::string base = base_record();
  const long rounds = std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? 20'000'000 : 200'000;
  long plain = 0;
  for (long round = 0; round < rounds; ++round) {
    std::string record = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      record[random() % record.size()] = alphabet[random() % alphabet.size()];
    }
    if (random() % 8 == 0) record.resize(random() % record.size());
    if (line_list_check().is_plain(record)) {
      ++plain;
      ASSERT_TRUE(decodes(record)) << "plain but unreadable: '" << record << '\'';
    }
  }
  EXPECT_GT(plain, rounds / 10) << "the check should still find most lightly edited records plain";
}

TEST_P(PlainRecordWays, EveryBlockWidthGivesTheSameAnswer) {
  const std::string alphabet = "0123456789   ..+-,eE\t*x";
  std::mt19937_64 random(777);
  const std::string base = base_record();
  for (int round = 0; round < 100'000; ++round) {
    std::string record = base;
    for (int e = 0; e < 3; ++e) record[random() % record.size()] = alphabet[random() % alphabet.size()];
    ASSERT_EQ(way_check.is_plain(record), sixteen_check().is_plain(record)) << record;
  }
}

// The scan's way: the record's end found and the record checked in one pass
// over the bytes where it stands, with the next records right after it. The
// cut must be the first line feed, and the verdict that of the record alone.
TEST_P(PlainRecordWays, CutAndCheckAgreesWithTheCheckOfTheRecordAlone) {
  // With bytes of 80 and more whose low seven bits are a digit, a point, a line feed.
  const std::string alphabet = "0123456789      ..++--,eE\t*x\r\n\x1a\xb0\xae\x8a";
  std::mt19937_64 random(4242);
  bench::SyntheticLineList lines(3);
  const long rounds = std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr ? 2'000'000 : 100'000;
  long plain = 0;
  for (long round = 0; round < rounds; ++round) {
    std::string record = lines.record(round, rounds);
    const int edits = static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) record[random() % record.size()] = alphabet[random() % alphabet.size()];
    switch (random() % 8) {
      case 0:
        record.resize(random() % record.size());  // short, down to empty
        break;
      case 1:
        record += std::string(random() % 40, '7');  // long, maybe past the window
        break;
      case 2:
        record += '\r';
        break;
      default:
        break;
    }
    if (random() % 64 == 0) record = "\x1a";
    // The record, its line feed, then the next record's bytes.
    const std::string bytes =
        record + '\n' + lines.record(round + 1, rounds) + std::string(PlainRecordCheck::window, ' ');
    const std::size_t line_feed = bytes.find('\n');
    std::string_view alone(bytes.data(), line_feed);
    if (!alone.empty() && alone.back() == '\r') alone.remove_suffix(1);
    const bool cut_expected = line_feed < PlainRecordCheck::window && alone != "\x1a";
    const std::optional<PlainRecordCheck::Cut> cut = way_check.cut_and_check(bytes.data());
    ASSERT_EQ(cut.has_value(), cut_expected) << '\'' << record << '\'';
    if (!cut) continue;
    ASSERT_EQ(cut->line_feed, line_feed) << '\'' << record << '\'';
    ASSERT_EQ(cut->plain, sixteen_check().is_plain(alone)) << '\'' << record << '\'';
    plain += cut->plain ? 1 : 0;
  }
  EXPECT_GT(plain, rounds / 4);
}

// The usual record is proved plain on its bytes alone, in one pass; every
// field that is not as a formatted write leaves it goes to the field rules.
// Both must give the verdict of the field rules on the record alone, whatever
// stands in any numeric field, at its first column, its last, its point's.
TEST_P(PlainRecordWays, UsualAndUnusualFieldsGetTheFieldRulesVerdict) {
  struct Field {
    std::size_t column, width;
  };
  // Every numeric field of the layout.
  const Field fields[] = {{1, 11},  {12, 7},  {19, 6},  {25, 12}, {37, 5},  {53, 12}, {65, 5},
                          {81, 6},  {87, 6},  {93, 6},  {103, 2}, {105, 2}, {107, 3}, {110, 6},
                          {116, 3}, {119, 6}, {145, 5}, {150, 5}, {155, 6}, {161, 6}};
  const char* texts[] = {"7",    "-7",  "+7", ".7", "-.7", "7.", "7 ", "7 7", "- 7",  "-7 ",   " -7",  "7-7",
                         "7.7.", "--7", "-",  ".",  "",    "7e", "7,", "7.7", "-7.7", "77.77", "7 .7", "7. 7"};
  const bench::RealisticLineList lines(1000, bench::ListShape::fe2_last, bench::ListOrder::sorted);
  long plain = 0, not_plain = 0;
  int at = 0;
  for (const Field& f : fields) {
    for (const char* text : texts) {
      const std::string t = text;
      if (t.size() > f.width) continue;
      for (const std::size_t place : {std::size_t{0}, f.width - t.size(), (f.width - t.size()) / 2}) {
        std::string record = lines.record_at(at++ % 1000);
        std::string field(f.width, ' ');
        field.replace(place, t.size(), t);
        record.replace(f.column - 1, f.width, field);
        const std::string bytes =
            record + '\n' + lines.record_at(at % 1000) + std::string(PlainRecordCheck::window, ' ');
        const std::optional<PlainRecordCheck::Cut> cut = way_check.cut_and_check(bytes.data());
        ASSERT_TRUE(cut.has_value()) << record;
        ASSERT_EQ(cut->plain, sixteen_check().is_plain(record)) << '\'' << field << "' at column " << f.column;
        if (cut->plain) {
          ASSERT_TRUE(decodes(record)) << '\'' << field << "' at column " << f.column;
        }
        (cut->plain ? plain : not_plain) += 1;
      }
    }
  }
  EXPECT_GT(plain, 200);
  EXPECT_GT(not_plain, 200);
}

// The hundredths that the first eight characters of a wavelength field
// (F11.4) give when they are blanks, digits, the point and a digit, read
// character by character.
std::optional<std::int64_t> prefix_hundredths(std::string_view field) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (field.size() < 8 || field[6] != '.' || !digit(field[7])) return std::nullopt;
  std::size_t first_digit = 0;
  while (first_digit < 6 && field[first_digit] == ' ') ++first_digit;
  std::int64_t hundredths = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i >= first_digit && !digit(field[i])) return std::nullopt;
    hundredths = 10 * hundredths + (i >= first_digit ? field[i] - '0' : 0);
  }
  return 100 * hundredths + 10 * (field[7] - '0');
}

// The scan's run over many records: each record passed over is one that
// cut_and_check finds plain and whose code digits sum to a value the bound
// does not allow, or whose wavelength's first characters fall outside the
// prefix window; the run stops at the first other record, and hands back
// its cut.
TEST_P(PlainRecordWays, RunPassesOverExactlyTheRecordsTheBoundTurnsAway) {
  const std::string alphabet = "0123456789    .+-,e\r";
  std::mt19937_64 random(515);
  bench::SyntheticLineList lines(9);
  constexpr std::size_t code_first = 18, code_width = 6;
  auto digit_sum = [](std::string_view record) {
    unsigned sum = 0;
    for (const char c : record.substr(code_first, code_width)) sum += c >= '0' && c <= '9' ? unsigned(c - '0') : 0;
    return sum;
  };
  long passed = 0, stopped_by_sum = 0, passed_by_window = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    for (int r = 0; r < 12; ++r) {
      std::string record = lines.record(round * 12 + r, 1'000'000);
      if (random() % 8 == 0) record[random() % record.size()] = alphabet[random() % alphabet.size()];
      if (random() % 16 == 0) record.resize(random() % 40);  // ends before, within or after the code
      if (random() % 16 == 0) record += '\r';
      bytes += record + '\n';
    }
    const std::size_t size = bytes.size() - random() % 200;  // the last records may lie beyond
    bytes += std::string(PlainRecordCheck::window, ' ');
    const PlainRecordCheck::DigitSums sums{code_first, code_width, random() & random() & random()};
    const PlainRecordCheck::DigitSums elsewhere{code_first + 1, code_width, 0};  // not a field: bounds nothing
    // Half the time a window of wavelengths too, among those of the records (300 to 325 nm).
    PlainRecordCheck::PrefixWindow prefix;
    if (random() % 2 == 0) {
      prefix.first = 0;
      prefix.width = 11;
      prefix.low = 30'000 + static_cast<std::int64_t>(random() % 3'000);
      prefix.high = prefix.low + static_cast<std::int64_t>(random() % 1'000);
    }
    const bool windowed = prefix.width != 0;
    const std::size_t max_records = 1 + random() % 12;

    // What the run must give: record by record.
    PlainRecordCheck::Run expected;
    while (expected.records < max_records && expected.length < size) {
      const std::optional<PlainRecordCheck::Cut> cut = sixteen_check().cut_and_check(bytes.data() + expected.length);
      if (!cut || expected.length + cut->line_feed >= size) break;
      std::string_view record(bytes.data() + expected.length, cut->line_feed);
      if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
      const std::optional<std::int64_t> hundredths =
          record.size() >= 11 ? prefix_hundredths(record.substr(0, 8)) : std::nullopt;
      const bool outside = windowed && hundredths && (*hundredths < prefix.low || *hundredths > prefix.high);
      const bool by_sum = record.size() >= code_first + code_width && ((sums.allowed >> digit_sum(record)) & 1) == 0;
      const bool turned_away = cut->plain && (by_sum || outside);
      if (turned_away && !by_sum) ++passed_by_window;
      if (!turned_away) {
        expected.next = cut;
        stopped_by_sum += cut->plain ? 1 : 0;
        break;
      }
      expected.second_last = expected.last;
      expected.last = expected.length;
      expected.length += cut->line_feed + 1;
      ++expected.records;
    }
    passed += static_cast<long>(expected.records);
    const PlainRecordCheck::Run run = way_check.pass_plain_run(bytes.data(), size, max_records, sums, prefix);
    ASSERT_EQ(run.records, expected.records) << round;
    ASSERT_EQ(run.length, expected.length) << round;
    if (run.records >= 1) {
      ASSERT_EQ(run.last, expected.last) << round;
    }
    if (run.records >= 2) {
      ASSERT_EQ(run.second_last, expected.second_last) << round;
    }
    ASSERT_EQ(run.next.has_value(), expected.next.has_value()) << round;
    if (run.next) {
      ASSERT_EQ(run.next->line_feed, expected.next->line_feed) << round;
      ASSERT_EQ(run.next->plain, expected.next->plain) << round;
    }
    // Neither bound on a field of the layout: nothing is passed over.
    PlainRecordCheck::PrefixWindow nowhere = prefix;
    nowhere.first = 1;
    const PlainRecordCheck::Run unbounded =
        way_check.pass_plain_run(bytes.data(), size, max_records, elsewhere, nowhere);
    ASSERT_EQ(unbounded.records, 0U);
    ASSERT_EQ(unbounded.next.has_value(), sixteen_check().cut_and_check(bytes.data()).has_value() &&
                                              sixteen_check().cut_and_check(bytes.data())->line_feed < size);
  }
  EXPECT_GT(passed, 3000);
  EXPECT_GT(stopped_by_sum, 300);
  EXPECT_GT(passed_by_window, 300);
}

// The learned code texts: a record of a text found of no use is passed
// over; one of the line's own text below the line is set aside, and takes
// the place of the one set aside before only when it is surely greater in
// single precision; anything else ends the run, the record set aside counted
// among its records.
TEST_P(PlainRecordWays, LearnedRunSetsAsideOnlyTheSurelyGreater) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, std::string_view>> records;  // wavelength, code
    std::size_t records_passed;  // the run's records, the one set aside included
    std::size_t set_aside;       // 1 + its place, 0 for none
  };
  const Case cases[] = {
      {"passed and set aside", {{"500.0000", "27.00"}, {"500.0010", "26.01"}, {"500.0020", "8.01"}}, 3, 2},
      {"surely greater takes the place", {{"500.0000", "26.01"}, {"500.0100", "26.01"}, {"500.0200", "27.00"}}, 3, 2},
      {"the same float ends the run", {{"4999.8704", "26.01"}, {"4999.8705", "26.01"}}, 1, 1},
      {"a unit apart at 50000", {{"49990.0001", "26.01"}, {"49990.0002", "26.01"}}, 1, 1},
      {"a lower one ends the run", {{"500.0100", "26.01"}, {"500.0000", "26.01"}}, 1, 1},
      {"another text of the code", {{"500.0000", "26.01"}, {"500.0100", "26.010"}}, 1, 1},
      {"an unknown code", {{"500.0000", "26.01"}, {"500.0100", "17.01"}}, 1, 1},
      {"above the bound", {{"500.0000", "27.00"}, {"600.0000", "26.01"}}, 1, 0},
      {"a wavelength not as written", {{"500.0000", "27.00"}, {"500.00", "26.01"}}, 1, 0},
  };
  PlainRecordCheck::CodeTexts codes;
  codes.first = 18;
  codes.width = 6;
  codes.passed[0] = PlainRecordCheck::CodeTexts::text(" 27.00");
  codes.passed[1] = PlainRecordCheck::CodeTexts::text("  8.01");
  codes.passed_count = 2;
  codes.sets_aside = true;
  codes.own = PlainRecordCheck::CodeTexts::text(" 26.01");
  codes.wavelength_first = 0;
  codes.wavelength_width = 11;
  for (const Case& c : cases) {
    // Below the line: every wavelength here, or those under 550 nm.
    codes.below_high = std::string_view(c.name) == "above the bound" ? 5'500'000 : 500'000'000;
    std::string bytes;
    for (const auto& [wl, code] : c.records)
      bytes += with_field(with_field(base_record(), 1, 11, wl), 19, 6, code) + "\n";
    const std::size_t size = bytes.size();
    bytes.append(PlainRecordCheck::window, ' ');
    for (const bool learned_texts : {true, false}) {
      PlainRecordCheck::CodeTexts used = codes;
      if (!learned_texts) used.width = 0;  // on no field: nothing passed over or set aside
      PlainRecordCheck::SetAside aside;
      const PlainRecordCheck::Run run =
          way_check.pass_plain_run(bytes.data(), size, 100, PlainRecordCheck::DigitSums{}, {}, used, aside);
      EXPECT_EQ(run.records, learned_texts ? c.records_passed : 0) << c.name;
      EXPECT_EQ(aside.index, learned_texts ? c.set_aside : 0) << c.name;
      if (learned_texts && c.set_aside != 0) {
        std::size_t start = 0;
        for (std::size_t i = 1; i < c.set_aside; ++i) start = bytes.find('\n', start) + 1;
        EXPECT_EQ(aside.start, start) << c.name;
        EXPECT_EQ(aside.line_feed, bytes.find('\n', start) - start) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace ewdeck::textio
