// `ewdeck find` in process: every match listed and the first marked, the
// nearest records when none matches, the stop on an unreadable record.
#include "tools/find/find_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "realistic_line_list.h"
#include "support/files.h"
#include "support/line_list_record.h"
#include "support/measured_row.h"
#include "support/tool_run.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace ewdeck::tools {
namespace {

using test_support::good_record;
using test_support::lines;
using test_support::measured;
using test_support::planted;
using test_support::run_tool;
using test_support::TempDir;
using test_support::ToolRun;

ToolRun find(const std::string& list, const MeasuredLine& line) {
  return run_tool([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return find_line(units, line, list, out, err);
  });
}

const std::vector<std::string> five = {
    good_record("399.9000", "26.01"), good_record("400.0000", "26.00"), good_record("400.0040", "26.01"),
    good_record("400.0010", "26.01"), good_record("400.0200", "26.01"),
};

const std::string header =
    "    record         WL   CODE NELION   GFLOG            E   XJ LABEL                EP  XJP LABELP     GAMMAR "
    "GAMMAS GAMMAW  ALPHA\n";
std::string row(std::string_view mark, std::string_view record, std::string_view wl) {
  return std::string(mark) + std::string(9 - record.size(), ' ') + std::string(record) + "   " + std::string(wl) +
         "  26.01    152  -1.234    12345.678  2.5 a5D           34567.891  3.5 z5F          8.12  -6.05  -7.61  "
         "0.242\n";
}

TEST(LineFind, EveryMatchListedAndTheFirstTaken) {
  const TempDir dir;
  std::vector<std::string> records = five;
  records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  const std::string list = dir.put("lines.dat", lines(records));

  // Record 4 is closer to 400.0, but record 3 comes first; record 6 would
  // match too, but it cannot be read, and a session never gets there.
  const ToolRun found = find(list, measured("400.0", "0.005", "26.01"));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.out, header + row("*", "3", "400.0040") + row(" ", "4", "400.0010") + list +
                           ": 2 records match; a session takes record 3, marked *, and writes it to the deck as\n"
                           "  400.0040 -1.234  2.5   12345.678  3.5   34567.891    26.01a5D       z5F       \n");
  EXPECT_EQ(found.err, list +
                           ":6: warning: 1 unreadable record from here on not listed: a session takes record 3 "
                           "and reads no further (ewdeck check names it)\n");
}

TEST(LineFind, AnUnreadableRecordBeforeAnyMatchStopsAsTheSessionDoes) {
  const TempDir dir;
  std::vector<std::string> records = five;
  records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  records.push_back(good_record("400.0100", "26.01"));  // the match a session never reaches
  const std::string list = dir.put("lines.dat", lines(records));

  const ToolRun found = find(list, measured("400.01", "0.0001", "26.01"));
  EXPECT_EQ(found.status, 64);
  EXPECT_EQ(found.out, list + ": a session stops at record 6 with error 64, before any record matches\n");
  EXPECT_EQ(found.err, list + ":6:25-36: error: E '   12345.6x8': the letter x\n");
}

TEST(LineFind, NoneMatchesNamesTheNearestOfTheCode) {
  const TempDir dir;
  const std::string list = dir.put("five.dat", lines(five));

  const ToolRun found = find(list, measured("400.01", "0.001", "26.01"));
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, list +
                           ": no record of code 26.01 within 0.001 of 400.01 (5 records read); nearest of that code: "
                           "below, record 3; above, record 5\n" +
                           header + row(" ", "3", "400.0040") + row(" ", "5", "400.0200"));
  EXPECT_EQ(found.err, "");

  const ToolRun above_only = find(list, measured("399", "0.001", "26.01"));
  EXPECT_EQ(above_only.status, 1);
  EXPECT_EQ(above_only.out, list +
                                ": no record of code 26.01 within 0.001 of 399 (5 records read); nearest of that "
                                "code: above, record 1\n" +
                                header + row(" ", "1", "399.9000"));

  const ToolRun other_code = find(list, measured("400.01", "0.001", "22"));
  EXPECT_EQ(other_code.status, 1);
  EXPECT_EQ(other_code.out,
            list + ": no record of code 22 within 0.001 of 400.01 (5 records read); no record has that code\n");

  // A number typed with 100,000 zeros is still one short line; one record read is one record.
  const std::string one = dir.put("one.dat", lines({five[0]}));
  const std::string zeros(100000, '0');
  const ToolRun long_number = find(one, measured("400." + zeros, "0.001", "22"));
  EXPECT_EQ(long_number.out, one + ": no record of code 22 within 0.001 of 400." + std::string(36, '0') +
                                 "... (100004 characters) (1 record read); no record has that code\n");
}

TEST(LineFind, UnreadableRecordsAfterTheMatchAreCounted) {
  const TempDir dir;
  std::vector<std::string> records = five;
  for (int i = 0; i < 2; ++i) records.push_back(planted(good_record("400.0050", "26.01"), 25, "   12345.6x8"));
  const std::string list = dir.put("lines.dat", lines(records));
  const ToolRun found = find(list, measured("400.0", "0.005", "26.01"));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.err, list +
                           ":6: warning: 2 unreadable records from here on not listed: a session takes record 3 "
                           "and reads no further (ewdeck check names them)\n");
}

// The nearest records of the code, in lists of a real species mix in
// wavelength order (where nearly every record of the code below the line is
// nearer than the one before it) and shuffled, read in order and on threads:
// the records an independent read of the texts names, each listed as find
// lists it when it looks for that record itself.
TEST(LineFind, TheNearestRecordsAreThoseOfTheTextsListedAsTheirOwnSearchListsThem) {
  const TempDir dir;
  const auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
  };
  const auto wavelength = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return std::string(text);
  };
  constexpr std::int64_t count = 3000;
  // Lists of a real species mix, and lists where two thirds of the records
  // share one code, a few hundredths apart, so that many of them are nearer
  // than the nearest found before them: shuffled, and in descending order.
  std::vector<std::vector<std::string>> lists;
  for (const bench::ListOrder order : {bench::ListOrder::sorted, bench::ListOrder::shuffled}) {
    const bench::RealisticLineList generated(count, bench::ListShape::fe2_last, order);
    std::vector<std::string> records;
    for (std::int64_t p = 0; p < count; ++p) records.push_back(generated.record_at(p));
    lists.push_back(std::move(records));
  }
  for (const bool descending : {false, true}) {
    std::vector<std::string> records;
    for (std::int64_t k = 0; k < count; ++k) {
      records.push_back(test_support::good_record(wavelength(500.0 + 0.0007 * static_cast<double>(k)),
                                                  k % 3 == 0 ? "26.00" : "26.01"));
    }
    if (descending) {
      std::reverse(records.begin(), records.end());
    } else {
      std::shuffle(records.begin(), records.end(), std::mt19937(5));
    }
    lists.push_back(std::move(records));
  }
  // A list in wavelength order of clusters of records a unit or two of the
  // last decimal apart, near 50000 nm where single precision tells nearly no
  // such neighbours apart (the first of equal wavelengths is the nearest),
  // with the code written two ways and codes of the same digit sum between
  // them: the pass sets aside only those surely greater than the one before.
  // The clusters stand 0.03 apart, so that no line sought matches.
  {
    struct Member {
      std::int64_t units;
      std::string_view code;
    };
    constexpr Member cluster[] = {{0, "26.01"}, {1, "26.01"}, {1, "27.00"}, {2, "26.010"},
                                  {3, "8.01"},  {4, "26.01"}, {5, "26.01"}, {5, "26.00"}};
    std::vector<std::string> records;
    for (std::int64_t k = 0; std::ssize(records) < count; ++k) {
      for (const Member& m : cluster) {
        const auto units = static_cast<double>(499900000 + 300 * k + m.units);
        if (std::ssize(records) < count) records.push_back(test_support::good_record(wavelength(units / 1e4), m.code));
      }
    }
    lists.push_back(std::move(records));
  }
  for (const std::vector<std::string>& records : lists) {
    const std::string list = dir.put("lines.dat", lines(records));
    test_support::date_back(list, 60);

    // Lines just above and below records spread over the list, and beyond both ends.
    std::vector<std::pair<std::string, std::string>> lines_sought = {{"100", "26.00"}, {"5000", "26.01"}};
    for (const std::int64_t p : {std::int64_t{0}, count / 7, count / 3, count / 2, count - 2, count - 1}) {
      const std::string& record = records[static_cast<std::size_t>(p)];
      const double WL = std::strtod(record.substr(0, 11).c_str(), nullptr);
      for (const double offset : {-0.01, 0.01})
        lines_sought.emplace_back(wavelength(WL + offset), trimmed(record.substr(18, 6)));
    }
    for (const auto& [WL_text, code_text] : lines_sought) {
      const MeasuredLine line = measured(WL_text, "0", code_text);
      // The texts read independently: a record is of the code when its code
      // reads as the same float; the first of equal wavelengths is kept.
      std::optional<std::pair<std::size_t, float>> below, above;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (std::strtof(records[i].substr(18, 6).c_str(), nullptr) != line.CODE1) continue;
        const float WL = std::strtof(records[i].substr(0, 11).c_str(), nullptr);
        if (WL <= line.WLOBS && (!below || WL > below->second)) below.emplace(i + 1, WL);
        if (WL > line.WLOBS && (!above || WL < above->second)) above.emplace(i + 1, WL);
      }
      ASSERT_TRUE(below || above) << WL_text << " " << code_text;
      // How find lists record `number` when it looks for that record itself.
      const auto own_row = [&](std::size_t number) {
        const std::string& record = records[number - 1];
        const ToolRun own = find(list, measured(trimmed(record.substr(0, 11)), "0", trimmed(record.substr(18, 6))));
        std::istringstream rows(own.out);
        const std::string numbered = std::to_string(number);
        for (std::string row; std::getline(rows, row);) {
          if (row.size() > 10 && row.substr(1, 9) == std::string(9 - numbered.size(), ' ') + numbered) {
            return " " + row.substr(1) + "\n";
          }
        }
        return std::string("record ") + numbered + " not listed by its own search\n";
      };
      std::string expected = list + ": no record of code " + code_text + " within 0 of " + WL_text + " (" +
                             std::to_string(count) + " records read); nearest of that code:";
      if (below) expected += " below, record " + std::to_string(below->first) + (above ? ";" : "");
      if (above) expected += " above, record " + std::to_string(above->first);
      expected += "\n" + header;
      if (below) expected += own_row(below->first);
      if (above) expected += own_row(above->first);
      for (const unsigned threads : {1U, 4U}) {
        textio::ScanOptions options;
        options.threads = threads;
        options.parallel_bytes = 0;
        const ToolRun found = run_tool([&](textio::Units& units, std::ostream& out, std::ostream& err) {
          return find_line(units, line, list, out, err, options);
        });
        EXPECT_EQ(found.status, 1) << WL_text << " " << code_text << ", " << threads << " threads";
        EXPECT_EQ(found.out, expected) << WL_text << " " << code_text << ", " << threads << " threads";
        EXPECT_EQ(found.err, "");
      }
    }
  }
}

}  // namespace
}  // namespace ewdeck::tools
