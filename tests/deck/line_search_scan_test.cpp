// The fast line-list search against the record-by-record one: the cheap bound
// on wavelength and code never turns away a record the exact test takes, and
// on any list, sequential or in parallel, the search ends exactly as reading
// and testing every record in turn would: the same record, the same ILINE, the
// same error, the same variables, the same position.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "realistic_line_list.h"
#include "support/classifying_ways.h"
#include "support/files.h"
#include "synthetic_line_list.h"
#include "textio/input_editing.h"
#include "textio/io_error.h"
#include "textio/plain_record.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace ewdeck::deck {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

bool long_run() { return std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr; }

const textio::PlainRecordCheck& plain_check() {
  static const textio::PlainRecordCheck check(line_list_layout);
  return check;
}

// A record with the given wavelength and code texts, the rest ordinary.
std::string record_with(const std::string& wl, const std::string& code) {
  std::string record = bench::SyntheticLineList(5).record(0, 2);
  char field[32];
  std::snprintf(field, sizeof field, "%11.11s", wl.c_str());
  record.replace(0, 11, field);
  std::snprintf(field, sizeof field, "%6.6s", code.c_str());
  record.replace(18, 6, field);
  return record;
}

float decoded(const std::string& text, unsigned digits) {
  float value = 0;
  EXPECT_EQ(textio::decode_real(text, digits, value).error, textio::DecodeError::none) << text;
  return value;
}

// A plain numeric text of at most `width` characters: sign, digits, maybe a point.
std::string plain_text(std::mt19937_64& random, std::size_t width) {
  std::string text;
  if (random() % 4 == 0) text += '-';
  const std::size_t digits = 1 + random() % (width - text.size() - 1);
  const std::size_t point = random() % (digits + 2);  // digits + 1: no point
  for (std::size_t i = 0; i < digits; ++i) {
    if (i == point) text += '.';
    text += static_cast<char>('0' + random() % 10);
  }
  return text;
}

TEST(MatchSieve, BoundNeverTurnsAwayAnExactMatch) {
  std::mt19937_64 random(99);
  const long rounds = long_run() ? 50'000'000 : 300'000;
  const float tiny = std::numeric_limits<float>::denorm_min();
  long matches = 0;
  for (long round = 0; round < rounds; ++round) {
    const std::string wl_text = plain_text(random, 11);
    const std::string code_text = plain_text(random, 6);
    const std::string record = record_with(wl_text, code_text);
    ASSERT_TRUE(plain_check().is_plain(record)) << record;
    const float WL = decoded(wl_text, 4);
    const float CODE = decoded(code_text, 2);

    // A measured line near the record, with a tolerance right at the edge of the exact test.
    const float offset = std::ldexp(static_cast<float>(random() % 2001) - 1000.0F, -static_cast<int>(random() % 40));
    const float WLOBS = random() % 16 == 0 ? WL : WL + offset;
    const float edge = std::fabs(WL - WLOBS);
    const float tolerances[] = {edge, std::nextafter(edge, 0.0F), std::nextafter(edge, inf), 0.0F, tiny, -tiny};
    const float WLTOL = tolerances[random() % 6];
    const float codes[] = {CODE, std::nextafter(CODE, inf), std::nextafter(CODE, -inf), CODE == 0 ? tiny : CODE};
    const float CODE1 = codes[random() % 4];

    if (!line_matches(WL, WLOBS, WLTOL, CODE, CODE1)) continue;
    ++matches;
    ASSERT_TRUE(MatchSieve(WLOBS, WLTOL, CODE1).may_take(record))
        << "WL '" << wl_text << "' CODE '" << code_text << "' WLOBS " << WLOBS << " WLTOL " << WLTOL << " CODE1 "
        << CODE1;
  }
  EXPECT_GT(matches, rounds / 10);
}

// The window on a wavelength's first eight characters, applied in the scan's
// pass, never passes over a record the exact test takes: wavelengths written
// as lists write them (F11.4) and as hands may type them, measured lines at
// the edge of the tolerance, of every magnitude a field can hold.
TEST(MatchSieve, WavelengthWindowNeverTurnsAwayAnExactMatch) {
  std::mt19937_64 random(2718);
  const long rounds = long_run() ? 50'000'000 : 300'000;
  long matches = 0, turned_away = 0;
  for (long round = 0; round < rounds; ++round) {
    std::string wl_text;
    if (random() % 4 == 0) {
      wl_text = plain_text(random, 11);
    } else {
      // Up to six digits before the point, as a formatted write leaves them.
      char field[32];
      const double scale = std::pow(10.0, static_cast<double>(random() % 7));
      std::snprintf(field, sizeof field, "%11.4f", static_cast<double>(random() % 10'000'000) * 1e-7 * scale);
      wl_text = field;
    }
    const std::string record = record_with(wl_text, "26.01");
    ASSERT_TRUE(plain_check().is_plain(record)) << record;
    const float WL = decoded(wl_text, 4);
    const float offset = std::ldexp(static_cast<float>(random() % 2001) - 1000.0F, -static_cast<int>(random() % 30));
    const float WLOBS = random() % 16 == 0 ? WL : WL + offset;
    const float edge = std::fabs(WL - WLOBS);
    const float tolerances[] = {edge, std::nextafter(edge, 0.0F), std::nextafter(edge, inf), 0.0F, edge * 0.5F};
    const float WLTOL = tolerances[random() % 5];

    const MatchSieve sieve(WLOBS, WLTOL, 26.01F);
    const std::string bytes = record + '\n' + std::string(textio::PlainRecordCheck::window, ' ');
    const textio::PlainRecordCheck::Run run =
        plain_check().pass_plain_run(bytes.data(), record.size() + 1, 1, {}, sieve.prefix_window());
    const bool matches_exactly = line_matches(WL, WLOBS, WLTOL, 26.01F, 26.01F);
    if (matches_exactly) {
      ++matches;
      ASSERT_EQ(run.records, 0U) << "WL '" << wl_text << "' WLOBS " << WLOBS << " WLTOL " << WLTOL;
    }
    turned_away += static_cast<long>(run.records);
  }
  EXPECT_GT(matches, rounds / 10);
  EXPECT_GT(turned_away, rounds / 10);
}

TEST(MatchSieve, WavelengthWindowCasesAtTheEdges) {
  struct Case {
    const char* wl;
    float WLOBS, WLTOL;
    bool passed_over;
  };
  // The first eight characters give the value to within a tenth, below it;
  // the window is wider than that by a tenth and a few hundredths each way.
  const Case cases[] = {
      {"1999.9833", 1999.9833F, 0.0005F, false},
      {"1999.9833", 2000.02F, 0.0005F, false},  // within the window's slack
      {"1999.9833", 2000.2F, 0.0005F, true},
      {"1999.9833", 1999.7F, 0.0005F, true},
      {"1999.9833", 1999.7F, 0.3F, false},
      {"1999.9833", 1998.0F, 2.0F, false},
      {"1999.9833", 1999.9833F, -1.0F, false},  // a negative tolerance: the window takes its size
      {"1999.9833", 0.0F, 0.0F, true},
      {"   0.0001", 0.0F, 0.0001F, false},
      {"999999.9999", 999999.9999F, 0.0F, false},
      {"999999.9999", 999990.0F, 0.0F, true},
      {"1999.98", 2000.5F, 0.1F, false},   // the point in another column: left to the exact test
      {"19999833", 1.0F, 0.0F, false},     // no point: implied decimals, left to the exact test
      {"-1999.9833", 0.0F, 0.0F, false},   // a sign: left to the exact test
      {"  19 9.9833", 0.0F, 0.0F, false},  // a blank among the digits: left to the exact test
      {"1999.9833", nan, 1.0F, false},
      {"1999.9833", 0.0F, inf, false},
  };

  for (const Case& c : cases) {
    const std::string record = record_with(c.wl, "26.01");
    const std::string bytes = record + '\n' + std::string(textio::PlainRecordCheck::window, ' ');
    const textio::PlainRecordCheck::Run run = plain_check().pass_plain_run(
        bytes.data(), record.size() + 1, 1, {}, MatchSieve(c.WLOBS, c.WLTOL, 26.01F).prefix_window());
    EXPECT_EQ(run.records, c.passed_over ? 1U : 0U) << c.wl << " WLOBS " << c.WLOBS << " WLTOL " << c.WLTOL;
  }
}

TEST(MatchSieve, BoundTurnsAwayWhatIsFarOff) {
  const std::string record = record_with("500.0000", "26.01");
  EXPECT_TRUE(MatchSieve(500.0F, 0.0F, 26.01F).may_take(record));
  EXPECT_TRUE(MatchSieve(500.001F, 0.001F, 26.01F).may_take(record));
  EXPECT_FALSE(MatchSieve(500.01F, 0.001F, 26.01F).may_take(record));
  EXPECT_FALSE(MatchSieve(500.0F, 0.001F, 26.0F).may_take(record));
  EXPECT_FALSE(MatchSieve(500.0F, 0.001F, 26.02F).may_take(record));
  EXPECT_FALSE(MatchSieve(500.0F, -1.0F, 26.01F).may_take(record));
  // A NaN anywhere in the measured line matches nothing; infinities are left to the exact test.
  EXPECT_FALSE(MatchSieve(nan, 1.0F, 26.01F).may_take(record));
  EXPECT_FALSE(MatchSieve(500.0F, nan, 26.01F).may_take(record));
  EXPECT_FALSE(MatchSieve(500.0F, 1.0F, nan).may_take(record));
  EXPECT_TRUE(MatchSieve(0.0F, inf, 26.01F).may_take(record));
  // Implied decimals: 2601 in F6.2 is 26.01.
  EXPECT_TRUE(MatchSieve(500.0F, 0.0F, 26.01F).may_take(record_with("5000000", "2601")));
}

// A plain code field as a formatted write or a hand leaves it: blanks before,
// between and after, a sign, a point anywhere or none, leading zeros.
std::string plain_code_text(std::mt19937_64& random) {
  std::string text(6, ' ');
  std::size_t at = random() % 3;
  if (random() % 4 == 0) text[at++] = random() % 2 == 0 ? '-' : '+';
  bool point = false;
  for (; at < text.size(); ++at) {
    const auto pick = random() % 10;
    if (pick == 0) continue;  // a blank
    if (pick == 1 && !point) {
      text[at] = '.';
      point = true;
    } else {
      text[at] = static_cast<char>('0' + random() % 10);
    }
  }
  return text;
}

TEST(MatchSieve, CodeBoundTakesTheCodeHoweverItIsWritten) {
  std::mt19937_64 random(7);
  const float tiny = std::numeric_limits<float>::denorm_min();
  const long rounds = long_run() ? 20'000'000 : 200'000;
  long matches = 0;
  for (long round = 0; round < rounds; ++round) {
    const std::string code_text = plain_code_text(random);
    const std::string record = record_with("500.0000", code_text);
    ASSERT_TRUE(plain_check().is_plain(record)) << record;
    const float CODE = decoded(code_text, 2);
    const float codes[] = {CODE, std::nextafter(CODE, inf), std::nextafter(CODE, -inf), -CODE, 0.0F, -0.0F, tiny};
    for (const float CODE1 : codes) {
      const bool exact = line_matches(500.0F, 500.0F, 0.0F, CODE, CODE1);
      matches += exact ? 1 : 0;
      ASSERT_TRUE(!exact || MatchSieve(500.0F, 0.0F, CODE1).may_take(record))
          << "CODE '" << code_text << "' CODE1 " << CODE1;
    }
    // A code one away is no near miss: the bound turns it away.
    ASSERT_FALSE(MatchSieve(500.0F, 0.0F, CODE + 1.0F).may_take(record)) << "CODE '" << code_text << "'";
  }
  EXPECT_GT(matches, rounds);
}

TEST(MatchSieve, CodeBoundCasesAtTheEdges) {
  struct Case {
    const char* code;
    float CODE1;
    bool may_take;
  };
  // The last rows: the digit sum of 26.01 with another value (62.01, 8.01,
  // 260.1), another sum (26.11), and sums that zeros leave alone.
  const Case cases[] = {
      {" 26.01", 26.01F, true},   {"26.01 ", 26.01F, true},   {"+26.01", 26.01F, true},   {"026.01", 26.01F, true},
      {"26.010", 26.01F, true},   {"  2601", 26.01F, true},   {"2601  ", 26.01F, true},   {"2 6.01", 26.01F, true},
      {"26. 01", 26.01F, true},   {" 26.00", 26.01F, false},  {" 26.02", 26.01F, false},  {" 26.01", 26.0F, false},
      {"-26.01", -26.01F, true},  {"-26.01", 26.01F, false},  {" 26.01", -26.01F, false}, {"  -0.0", 0.0F, true},
      {"      ", 0.0F, true},     {"      ", -0.0F, true},    {"      ", 1.0F, false},    {"999999", 9999.99F, true},
      {"99999.", 99999.0F, true}, {".99999", 0.99999F, true}, {"    1.", 1.0F, true},     {"    1.", 1.01F, false},
      {"  1e+7", 1e7F, false},    {" 62.01", 26.01F, false},  {"  8.01", 26.01F, false},  {" 260.1", 26.01F, false},
      {" 26.11", 26.01F, false},  {"0026.0", 26.0F, true},    {" 0.000", 0.0F, true},
  };
  for (const Case& c : cases) {
    const std::string record = record_with("500.0000", c.code);
    if (!plain_check().is_plain(record)) {
      // Not plain: the search hands it to the exact test, never to the bound.
      EXPECT_FALSE(c.may_take) << c.code;
      continue;
    }
    EXPECT_EQ(MatchSieve(500.0F, 0.0F, c.CODE1).may_take(record), c.may_take) << '\'' << c.code << "' " << c.CODE1;
  }
  // Codes no field of six columns can come near, and NaN: the bound in double precision.
  const std::string record = record_with("500.0000", "999999");
  EXPECT_FALSE(MatchSieve(500.0F, 0.0F, 1e7F).may_take(record));
  EXPECT_TRUE(MatchSieve(500.0F, 0.0F, inf).may_take(record));
  EXPECT_FALSE(MatchSieve(500.0F, 0.0F, nan).may_take(record));
}

// Every text of at most six columns a code near CODE1 can be written as, with
// the point in every place or implied: the exact test's matches all pass the
// bound (its digit sums and its windows alike).
TEST(MatchSieve, CodeBoundTakesEveryNearbyCodeAsWritten) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float CODE1s[] = {0.0F, tiny, 1.0F, 26.01F, 56.01F, 92.02F, -26.01F, 9999.99F, 0.01F, 123456.0F, 1e-3F, 7.5e5F};
  long matches = 0;
  for (const float CODE1 : CODE1s) {
    for (int decimals = 0; decimals <= 5; ++decimals) {
      const double centre = std::round(static_cast<double>(CODE1) * std::pow(10.0, decimals));
      for (double m = centre - 30; m <= centre + 30; ++m) {
        if (std::fabs(m) > 999999) continue;
        const std::string digits = std::to_string(static_cast<long long>(std::fabs(m)));
        const std::string sign = m < 0 ? "-" : "";
        std::vector<std::string> texts = {sign + digits};  // decimals implied by the field
        // At least one digit before the point: 0.05, not .05.
        const auto after = static_cast<std::size_t>(decimals);
        const std::string padded = std::string(digits.size() > after ? 0 : after + 1 - digits.size(), '0') + digits;
        texts.push_back(sign + padded.substr(0, padded.size() - after) + "." + padded.substr(padded.size() - after));
        texts.push_back(sign + "0" + texts.back().substr(sign.size()));  // a leading zero
        for (const std::string& text : texts) {
          if (text.size() > 6) continue;
          const std::string record = record_with("500.0000", text);
          ASSERT_TRUE(plain_check().is_plain(record)) << record;
          if (!line_matches(500.0F, 500.0F, 0.0F, decoded(text, 2), CODE1)) continue;
          ++matches;
          ASSERT_TRUE(MatchSieve(500.0F, 0.0F, CODE1).may_take(record)) << "CODE '" << text << "' CODE1 " << CODE1;
        }
      }
    }
  }
  EXPECT_GT(matches, 60);
}

// ---- The differential test: record by record against the fast search. ----

struct Outcome {
  enum class Kind { found, exhausted, failed } kind = Kind::exhausted;
  int error = 0;
  std::int32_t ILINE = 0;
  std::int64_t position = 0;
  RunState s;
};

// Every variable a line-list record fills, bit for bit (NaN payloads included).
void expect_same_variables(const RunState& a, const RunState& b, const std::string& where) {
  auto same_float = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  const float fa[] = {a.WL, a.GFLOG, a.CODE, a.E, a.XJ, a.EP, a.XJP, a.GAMMAR, a.GAMMAS, a.GAMMAW, a.X1, a.X2, a.ALPHA};
  const float fb[] = {b.WL, b.GFLOG, b.CODE, b.E, b.XJ, b.EP, b.XJP, b.GAMMAR, b.GAMMAS, b.GAMMAW, b.X1, b.X2, b.ALPHA};
  for (std::size_t i = 0; i < std::size(fa); ++i) EXPECT_TRUE(same_float(fa[i], fb[i])) << where << " real " << i;
  const std::int32_t ia[] = {a.NBLO, a.NBUP, a.ISO1, a.ISO2, a.LANDE, a.LANDEG, a.ISOSHIFT};
  const std::int32_t ib[] = {b.NBLO, b.NBUP, b.ISO1, b.ISO2, b.LANDE, b.LANDEG, b.ISOSHIFT};
  for (std::size_t i = 0; i < std::size(ia); ++i) EXPECT_EQ(ia[i], ib[i]) << where << " integer " << i;
  EXPECT_EQ(a.LABEL.view(), b.LABEL.view()) << where;
  EXPECT_EQ(a.LABELP.view(), b.LABELP.view()) << where;
  EXPECT_EQ(a.REF.view(), b.REF.view()) << where;
  EXPECT_EQ(a.OTHER1.view(), b.OTHER1.view()) << where;
  EXPECT_EQ(a.OTHER2.view(), b.OTHER2.view()) << where;
}

struct MeasuredLine {
  float WLOBS, WLTOL, CODE1;
};

// Runs one search on a fresh run state for the measured line and records how it ended.
template <typename Search>
Outcome outcome_of(textio::Units& units, const MeasuredLine& m, Search&& search) {
  Outcome o;
  o.s.WLOBS = m.WLOBS;
  o.s.WLTOL = m.WLTOL;
  o.s.CODE1 = m.CODE1;
  const RecordTargets targets(o.s);
  try {
    o.kind = search(o.s, targets) ? Outcome::Kind::found : Outcome::Kind::exhausted;
  } catch (const textio::IoError& error) {
    o.kind = Outcome::Kind::failed;
    o.error = static_cast<int>(error.number());
  }
  o.ILINE = o.s.ILINE;
  o.position = units.find(10)->position;
  return o;
}

// The search as it was first written: read, decode and test every record.
Outcome record_by_record(textio::Units& units, const MeasuredLine& m, std::int32_t limit) {
  return outcome_of(units, m, [&](RunState& s, const RecordTargets& targets) {
    for (s.ILINE = 1; s.ILINE <= limit; ++s.ILINE) {
      if (textio::read_record(units, 10, line_list_layout, targets.targets(), textio::AtEndOfFile::report) ==
          textio::ReadOutcome::end_of_file) {
        return false;
      }
      if (line_matches(s.WL, s.WLOBS, s.WLTOL, s.CODE, s.CODE1)) return true;
    }
    return false;
  });
}

Outcome fast(textio::Units& units, const MeasuredLine& m, const textio::ScanOptions& options) {
  return outcome_of(units, m, [&](RunState& s, const RecordTargets& targets) {
    return search_line_list(units, s, targets, options) == SearchOutcome::found;
  });
}

class LineListFile {
 public:
  void write(const std::string& content) const { dir_.put("fort.10", content); }
  void open(textio::Units& units) const {
    ASSERT_EQ(setenv("FORT10", path_.c_str(), 1), 0);
    units.open_unit(textio::OpenRequest{10, std::nullopt, textio::FileStatus::old_file, true, true, 160});
  }

 private:
  test_support::TempDir dir_;
  std::string path_ = dir_.file("fort.10");
};

// A list of `count` records, some damaged in the ways the record layer knows:
// unreadable fields, fields only the exact decode can read, commas, CR line
// ends, short, long and empty records, a 0x1A record, no last line feed.
// Half the lists are like real ones (Fe I and Fe II most of them, in
// wavelength order or shuffled), so that many records share the measured
// line's code and are told apart by their wavelength alone.
std::string generated_list(std::mt19937_64& random, int count, std::vector<std::string>& records) {
  bench::SyntheticLineList first_list(random());
  const bench::ListShape shapes[] = {bench::ListShape::fe2_last, bench::ListShape::unshared,
                                     bench::ListShape::fe1_middle};
  const bench::RealisticLineList real_list(
      count, shapes[random() % 3], random() % 2 == 0 ? bench::ListOrder::sorted : bench::ListOrder::shuffled, random());
  const bool real = random() % 2 == 0;
  const std::string alphabet = "0123456789  ..+-,eEdD\t*xn";
  const std::uint64_t damage = random() % 5;  // how damaged this list is
  std::string content;
  records.clear();
  for (int i = 0; i < count; ++i) {
    std::string record = real ? real_list.record_at(i) : first_list.record(i, count);
    if (damage > 0 && random() % (60 / damage) == 0)
      record[random() % record.size()] = alphabet[random() % alphabet.size()];
    if (damage > 0 && random() % (200 / damage) == 0) record.resize(random() % record.size());
    if (random() % 100 == 0) record += " and more";
    if (random() % 150 == 0) record.clear();
    if (damage > 2 && random() % 400 == 0) record = "\x1a";
    records.push_back(record);
    content += record;
    if (random() % 30 == 0) content += '\r';
    if (i + 1 < count || random() % 3 != 0) content += '\n';
  }
  return content;
}

MeasuredLine measured_for(std::mt19937_64& random, const std::vector<std::string>& records) {
  // Mostly a line that some record holds, sometimes one none holds.
  const std::string& record = records[random() % records.size()];
  RunState s;
  const RecordTargets targets(s);
  textio::decode_record(record, line_list_layout, targets.targets());
  const float tolerances[] = {0.0F, 0.0001F, 0.01F, 5.0F, -1.0F, nan, inf};
  MeasuredLine m{s.WL, tolerances[random() % std::size(tolerances)], s.CODE};
  if (random() % 5 == 0) m.CODE1 = 99.99F;
  if (random() % 5 == 0) m.WLOBS += static_cast<float>(random() % 100) * 0.01F;
  return m;
}

// Each way of classifying the bytes, taken by every check the search builds.
class LineSearchScanWays : public test_support::ClassifyingWay {};
EWDECK_FOR_EVERY_CLASSIFYING_WAY(LineSearchScanWays);

TEST_P(LineSearchScanWays, SameOutcomeAsRecordByRecord) {
  take_as_widest();
  std::mt19937_64 random(2024);
  const int lists = long_run() ? 20'000 : 300;
  LineListFile file;
  for (int l = 0; l < lists; ++l) {
    std::vector<std::string> records;
    const int count = 1 + static_cast<int>(random() % 400);
    file.write(generated_list(random, count, records));
    textio::Units units;
    file.open(units);
    for (int search = 0; search < 4; ++search) {
      const MeasuredLine m = measured_for(random, records);
      const std::int32_t limit =
          random() % 4 == 0 ? 1 + static_cast<std::int32_t>(random() % 50) : max_records_per_search;
      const Outcome expected = record_by_record(units, m, limit);
      const std::string where = "list " + std::to_string(l) + " search " + std::to_string(search);

      textio::ScanOptions sequential;
      sequential.limit = limit;
      sequential.threads = 1;
      textio::ScanOptions parallel = sequential;
      parallel.threads = 2 + static_cast<unsigned>(random() % 6);
      parallel.parallel_bytes = 0;
      // One chunk per thread, or several, which the threads take in turn.
      const std::int64_t least_chunk_bytes[] = {textio::ScanOptions::default_least_chunk_bytes, 1, 2000};
      parallel.least_chunk_bytes = least_chunk_bytes[random() % std::size(least_chunk_bytes)];
      for (const textio::ScanOptions& options : {sequential, parallel}) {
        units.rewind_unit(10);
        const Outcome got = fast(units, m, options);
        const std::string how = where + (options.threads == 1 ? " sequential" : " parallel");
        ASSERT_EQ(got.kind, expected.kind) << how;
        EXPECT_EQ(got.error, expected.error) << how;
        EXPECT_EQ(got.ILINE, expected.ILINE) << how;
        if (got.kind != Outcome::Kind::failed) {
          EXPECT_EQ(got.position, expected.position) << how;
        }
        expect_same_variables(got.s, expected.s, how);
      }
      units.rewind_unit(10);
    }
  }
}

TEST(LineSearchScan, ListRewrittenBetweenSearchesIsReadAfresh) {
  LineListFile file;
  const std::string first = record_with("500.0000", "26.01");
  const std::string second = record_with("600.0000", "26.01");
  file.write(first + "\n" + second + "\n");
  textio::Units units;
  file.open(units);
  for (const unsigned threads : {1U, 4U}) {
    textio::ScanOptions options;
    options.threads = threads;
    options.parallel_bytes = 0;
    file.write(first + "\n" + second + "\n");
    RunState s;
    s.WLOBS = 600.0F;
    s.CODE1 = 26.01F;
    const RecordTargets targets(s);
    ASSERT_EQ(search_line_list(units, s, targets, options), SearchOutcome::found);
    EXPECT_EQ(s.ILINE, 2);
    units.rewind_unit(10);
    // The same file, rewritten in place: the line now stands first, then not at all.
    file.write(second + "\n" + first + "\n");
    ASSERT_EQ(search_line_list(units, s, targets, options), SearchOutcome::found);
    EXPECT_EQ(s.ILINE, 1);
    units.rewind_unit(10);
    file.write(first + "\n" + first + "\n" + first + "\n");
    ASSERT_EQ(search_line_list(units, s, targets, options), SearchOutcome::exhausted);
    EXPECT_EQ(s.ILINE, 4);
    EXPECT_EQ(s.WL, 500.0F);
    units.rewind_unit(10);
  }
}

TEST_P(LineSearchScanWays, LargeListsAcrossManyBlocksAndChunks) {
  take_as_widest();
  LineListFile file;
  bench::SyntheticLineList list(11);
  std::vector<std::string> records;
  constexpr int count = 60'000;  // about 10 MB: many blocks per chunk
  for (int i = 0; i < count; ++i) records.push_back(list.record(i, count));
  auto content = [&] {
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    return text;
  };
  const MeasuredLine last{612.3456F, 0.0005F, 92.02F};
  file.write(content());
  textio::Units units;
  file.open(units);
  const Outcome found = record_by_record(units, last, max_records_per_search);
  units.rewind_unit(10);
  ASSERT_EQ(found.kind, Outcome::Kind::found);
  ASSERT_EQ(found.ILINE, count);

  // An unreadable field deep inside, and a record longer than any window.
  records[37'777].replace(30, 1, "x");
  records[20'000] += std::string(300, ' ') + "tail";
  file.write(content());
  const Outcome failed = record_by_record(units, last, max_records_per_search);
  units.rewind_unit(10);
  ASSERT_EQ(failed.kind, Outcome::Kind::failed);
  ASSERT_EQ(failed.ILINE, 37'778);

  for (const unsigned threads : {1U, 3U, 8U}) {
    textio::ScanOptions options;
    options.threads = threads;
    options.parallel_bytes = 0;
    const Outcome got = fast(units, last, options);
    units.rewind_unit(10);
    EXPECT_EQ(got.kind, Outcome::Kind::failed) << threads;
    EXPECT_EQ(got.error, 64) << threads;
    EXPECT_EQ(got.ILINE, failed.ILINE) << threads;
    expect_same_variables(got.s, failed.s, "threads " + std::to_string(threads));
  }
  records[37'777] = list.record(37'777, count);
  file.write(content());
  for (const unsigned threads : {1U, 3U, 8U}) {
    textio::ScanOptions options;
    options.threads = threads;
    options.parallel_bytes = 0;
    const Outcome got = fast(units, last, options);
    units.rewind_unit(10);
    EXPECT_EQ(got.kind, Outcome::Kind::found) << threads;
    EXPECT_EQ(got.ILINE, count) << threads;
    EXPECT_EQ(species_index(got.s.CODE), 549);
  }
}

// The scan's threads are kept from one search to the next: searches run at
// once from two threads (each on its own units) still end as alone.
TEST(LineSearchScan, SearchesFromTwoThreadsAtOnce) {
  LineListFile file;
  bench::SyntheticLineList list(5);
  constexpr int count = 3000;
  std::string text;
  for (int i = 0; i < count; ++i) text += list.record(i, count) + "\n";
  file.write(text);
  const MeasuredLine last{612.3456F, 0.0005F, 92.02F};
  textio::Units first;
  textio::Units second;
  file.open(first);
  file.open(second);
  textio::ScanOptions options;
  options.threads = 4;
  options.parallel_bytes = 0;
  auto searches = [&](textio::Units& units, std::vector<std::int32_t>& found) {
    for (int i = 0; i < 40; ++i) {
      const Outcome got = fast(units, last, options);
      units.rewind_unit(10);
      found.push_back(got.kind == Outcome::Kind::found ? got.ILINE : -1);
    }
  };
  std::vector<std::int32_t> found_first;
  std::vector<std::int32_t> found_second;
  {
    std::jthread other([&] { searches(second, found_second); });
    searches(first, found_first);
  }
  EXPECT_EQ(found_first, std::vector<std::int32_t>(40, count));
  EXPECT_EQ(found_second, std::vector<std::int32_t>(40, count));
}

}  // namespace
}  // namespace ewdeck::deck
