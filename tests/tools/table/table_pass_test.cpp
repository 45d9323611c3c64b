// The one table pass of a build and of `find --table`: every row's outcome is
// the one a session's own search gives it (the first match in file order, no
// match, or the unreadable record it stops on), and the dry run's counts
// those of every record read in turn, whether the list is read by one thread
// or cut into pieces read at once, wherever the pieces fall; and a build's
// pass reads no further than its rows need.
#include "tools/table/table_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "support/files.h"
#include "support/measured_row.h"
#include "synthetic_line_list.h"
#include "textio/units.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/table/list_survey.h"
#include "tools/table/row_search_report.h"

namespace ewdeck::tools {
namespace {

// A row as a table holds it: the record's columns without their blanks.
constexpr auto row_of = &test_support::measured_trimmed;

// The session's search, one row at a time: the oracle.
std::vector<RowOutcome> one_search_each(textio::Units& units, const std::vector<MeasuredLine>& rows, std::int64_t limit,
                                        const std::vector<std::string>& records) {
  std::vector<RowOutcome> outcomes;
  for (const MeasuredLine& row : rows) {
    deck::RunState s;
    const deck::RecordTargets targets(s);
    s.WLOBS = row.WLOBS;
    s.WLTOL = row.WLTOL;
    s.CODE1 = row.CODE1;
    units.rewind_unit(line_list_unit);
    textio::ScanOptions options;
    options.threads = 1;
    options.limit = limit;
    RowOutcome outcome;
    try {
      if (deck::search_line_list(units, s, targets, options) == deck::SearchOutcome::found) {
        outcome = {RowOutcome::Kind::found, s.ILINE, records.at(static_cast<std::size_t>(s.ILINE - 1))};
      }
    } catch (const textio::IoError&) {
      outcome = {RowOutcome::Kind::stopped, s.ILINE, ""};
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

// Every record a search reads, in turn, tested against every row: the
// oracle of the dry run's counts.
TableMatches every_match_in_turn(textio::Units& units, const std::vector<MeasuredLine>& rows, std::int64_t limit) {
  TableMatches table;
  table.rows.resize(rows.size());
  units.rewind_unit(line_list_unit);
  RecordKeyReader reading;
  for (std::int64_t number = 1; number <= limit; ++number) {
    const std::optional<std::string_view> record = units.fetch_record(line_list_unit);
    if (!record) break;
    if (!reading.read_key(*record)) {
      if (table.first_unreadable == 0) {
        table.first_unreadable = number;
        table.unreadable_text = std::string(*record);
      }
      continue;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const MeasuredLine& row = rows[i];
      if (!deck::line_matches(reading.WL(), row.WLOBS, row.WLTOL, reading.CODE(), row.CODE1)) continue;
      TableRowMatches& matches = table.rows[i];
      if (matches.first == 0) {
        matches.first = number;
        matches.first_wl = reading.WL();
      } else if (matches.other == 0 ||
                 wavelength_distance(reading.WL(), row) < wavelength_distance(matches.other_wl, row)) {
        matches.other = number;  // the nearest of the others, the first of equals
        matches.other_wl = reading.WL();
      }
      ++matches.matches;
    }
  }
  return table;
}

TEST(TablePass, PiecesReadAtOnceGiveEachRowItsSessionOutcome) {
  struct Case {
    std::string name;
    long records;
    std::vector<long> unreadable;  // record indices made unreadable
    long mark = -1;                // a 0x1A record before this index
    bool last_line_feed = true;
    std::int64_t limit = deck::max_records_per_search;
    bool rows_without_match = true;  // a few rows no record matches, so that every piece is read to its end
    long shuffled_from = -1;         // the records from here on out of wavelength order
  };
  const std::vector<Case> cases{
      {"plain list", 3000, {}},
      {"unreadable record early", 3000, {40}},
      {"unreadable record in the middle", 3000, {1500, 2600}},
      {"unreadable record near the end", 3000, {2990}},
      {"end-of-file record", 3000, {}, 1700},
      {"no last line feed", 3000, {}, -1, false},
      {"limit inside the list", 3000, {}, -1, true, 1234},
      {"limit before an unreadable record", 3000, {2000}, -1, true, 1999},
      // Every row has a match: a piece is read only up to the last first match.
      {"every row matched", 3000, {}, -1, true, deck::max_records_per_search, false},
      {"every row matched, then an unreadable record", 3000, {2999}, -1, true, deck::max_records_per_search, false},
      {"every row matched in few records", 3000, {1000}, -1, true, deck::max_records_per_search, false},
      // The pass reads a list out of order otherwise than one in order, and
      // tells them apart stretch by stretch (some thousands of records).
      {"shuffled list", 10000, {}, -1, true, deck::max_records_per_search, true, 0},
      {"shuffled list, unreadable records in later stretches",
       10000,
       {4095, 4096, 4159, 4160, 8500},
       -1,
       true,
       deck::max_records_per_search,
       true,
       0},
      {"shuffled list, every row matched", 10000, {}, -1, true, deck::max_records_per_search, false, 0},
      {"in order, then shuffled", 10000, {6000}, -1, true, deck::max_records_per_search, true, 5000},
  };
  std::size_t nearer_seen = 0;  // rows taken where a nearer record matches
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench::SyntheticLineList generator(7);
    std::vector<std::string> records;
    for (long i = 0; i < c.records; ++i) records.push_back(generator.record(i, c.records));
    if (c.shuffled_from >= 0) std::shuffle(records.begin() + c.shuffled_from, records.end(), std::mt19937(5));

    std::mt19937 random(11);
    std::vector<MeasuredLine> rows;
    // The last case's rows all lie in the first records.
    const std::size_t drawn_from = c.name == "every row matched in few records" ? 200 : records.size();
    for (int i = 0; i < 120; ++i) {
      const std::string& r = records[random() % drawn_from];
      rows.push_back(row_of(r.substr(0, 11), i % 7 == 0 ? "0.5" : "0.0005", r.substr(18, 6)));
    }
    // One row whose first match comes after every other row's.
    if (drawn_from < records.size())
      rows.push_back(row_of(records[drawn_from].substr(0, 11), "0", records[drawn_from].substr(18, 6)));
    if (c.rows_without_match) {
      rows.push_back(row_of("500", "0.001", "99.99"));  // in no record
      rows.push_back(row_of("inf", "0.001", "26.00"));  // matches nothing finite
      rows.push_back(row_of("600", "inf", "26.00"));    // the first record of its code
      rows.push_back(row_of("600", "-1", "26.00"));     // a negative tolerance matches nothing
    }

    std::string text;
    for (long i = 0; i < c.records; ++i) {
      if (i == c.mark) text += "\x1a\n";
      std::string record = records[static_cast<std::size_t>(i)];
      for (const long bad : c.unreadable) {
        if (bad == i) record.replace(19, 5, "2x.00");
      }
      text += record;
      if (c.last_line_feed || i + 1 < c.records) text += '\n';
    }
    const test_support::TempDir dir;
    const std::string list = dir.put("lines.dat", text);

    textio::Units oracle_units;
    open_line_list(oracle_units, list);
    const std::vector<RowOutcome> expected = one_search_each(oracle_units, rows, c.limit, records);
    const TableMatches expected_counts = every_match_in_turn(oracle_units, rows, c.limit);
    // A build reads no further than the first unreadable record.
    const TableMatches before_unreadable = every_match_in_turn(
        oracle_units, rows,
        expected_counts.first_unreadable == 0 ? c.limit : std::min(c.limit, expected_counts.first_unreadable - 1));

    for (const unsigned threads : {1U, 2U, 3U, 8U}) {
      SCOPED_TRACE(threads);
      textio::Units units;
      open_line_list(units, list);
      textio::ScanOptions options;
      options.threads = threads;
      options.parallel_bytes = 0;
      options.limit = c.limit;
      const std::vector<RowOutcome> outcomes = search_table(units, rows, options);
      ASSERT_EQ(outcomes.size(), expected.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(outcomes[i].kind, expected[i].kind) << "row " << i;
        if (outcomes[i].kind == RowOutcome::Kind::not_found) continue;
        EXPECT_EQ(outcomes[i].record, expected[i].record) << "row " << i;
        if (outcomes[i].kind == RowOutcome::Kind::found) {
          EXPECT_EQ(outcomes[i].text, expected[i].text) << "row " << i;
          // A nearer match is named exactly when one lies before the first unreadable record.
          const TableRowMatches& all = before_unreadable.rows[i];
          const bool nearer =
              all.other != 0 && wavelength_distance(all.other_wl, rows[i]) < wavelength_distance(all.first_wl, rows[i]);
          EXPECT_EQ(outcomes[i].nearer, nearer ? all.other : 0) << "row " << i;
          nearer_seen += nearer ? 1 : 0;
          if (nearer) {
            EXPECT_EQ(outcomes[i].nearer_wavelength, all.other_wl) << "row " << i;
          }
        }
      }

      textio::Units dry_run;
      open_line_list(dry_run, list);
      const TableMatches counts = match_table(dry_run, rows, TableScan::every_match, options);
      ASSERT_EQ(counts.rows.size(), rows.size());
      EXPECT_EQ(counts.first_unreadable, expected_counts.first_unreadable);
      EXPECT_EQ(counts.unreadable_text, expected_counts.unreadable_text);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(counts.rows[i].first, expected_counts.rows[i].first) << "row " << i;
        EXPECT_EQ(counts.rows[i].matches, expected_counts.rows[i].matches) << "row " << i;
        EXPECT_EQ(counts.rows[i].other, expected_counts.rows[i].other) << "row " << i;
        // What the dry run says a session does is what the session does.
        EXPECT_EQ(counts.reached(i), expected[i].kind == RowOutcome::Kind::found) << "row " << i;
      }
    }
  }
  EXPECT_GT(nearer_seen, 0U);
}

// Rows below zero, and a list whose records there have a sign: each row is
// found as the session's search finds it, whether every window lies below
// zero or some above it.
TEST(TablePass, RowsBelowZeroAreFoundAsTheSearchFindsThem) {
  constexpr long count = 3000;
  bench::SyntheticLineList generator(3);
  std::vector<std::string> records;
  for (long i = 0; i < count; ++i) {
    std::string record = generator.record(i, count);
    if (i % 3 == 0) {
      char wl[16];
      std::snprintf(wl, sizeof wl, "%11.4f", -std::stod(record.substr(0, 11)));
      record.replace(0, 11, wl);
    }
    records.push_back(record);
  }
  std::string text;
  for (const std::string& record : records) text += record + '\n';
  const test_support::TempDir dir;
  const std::string list = dir.put("lines.dat", text);
  std::vector<MeasuredLine> below;
  for (long i = 0; i < count; i += 3 * 41) {
    const std::string& r = records[static_cast<std::size_t>(i)];
    below.push_back(row_of(r.substr(0, 11), i % 2 == 0 ? "0.5" : "0", r.substr(18, 6)));
  }
  std::vector<MeasuredLine> both = below;
  for (long i = 1; i < count; i += 3 * 43) {
    const std::string& r = records[static_cast<std::size_t>(i)];
    both.push_back(row_of(r.substr(0, 11), "0.0005", r.substr(18, 6)));
  }
  for (const std::vector<MeasuredLine>* rows : {&below, &both}) {
    SCOPED_TRACE(rows == &below ? "every window below zero" : "windows on both sides");
    textio::Units oracle_units;
    open_line_list(oracle_units, list);
    const std::vector<RowOutcome> expected =
        one_search_each(oracle_units, *rows, deck::max_records_per_search, records);
    const TableMatches expected_counts = every_match_in_turn(oracle_units, *rows, deck::max_records_per_search);
    textio::ScanOptions options;
    options.threads = 1;
    textio::Units units;
    open_line_list(units, list);
    const std::vector<RowOutcome> outcomes = search_table(units, *rows, options);
    textio::Units dry_run;
    open_line_list(dry_run, list);
    const TableMatches counts = match_table(dry_run, *rows, TableScan::every_match, options);
    for (std::size_t i = 0; i < rows->size(); ++i) {
      ASSERT_EQ(expected[i].kind, RowOutcome::Kind::found) << "row " << i;
      EXPECT_EQ(outcomes[i].kind, expected[i].kind) << "row " << i;
      EXPECT_EQ(outcomes[i].record, expected[i].record) << "row " << i;
      EXPECT_EQ(counts.rows[i].first, expected_counts.rows[i].first) << "row " << i;
      EXPECT_EQ(counts.rows[i].matches, expected_counts.rows[i].matches) << "row " << i;
    }
  }
}

// Where the unit stands after a pass read on one thread: a build's pass
// ends right after the record that settles its last row, or at the first
// unreadable record; the dry run reads every record for its counts.
TEST(TablePass, ABuildReadsNoFurtherThanItsRowsNeed) {
  struct Case {
    std::string name;
    long rows_from;   // the rows are lines of the records from here ...
    long rows_to;     // ... to here
    long unreadable;  // a record made unreadable, or -1
    long last_read;   // the last record a build reads (from 1); 0: all
  };
  const std::vector<Case> cases{
      {"every row in the first records", 0, 200, -1, -1},
      {"every row in the first records, an unreadable one later", 0, 200, 2500, -1},
      {"an unreadable record before the last row's match", 0, 200, 40, 41},
      {"a row in the last record", 2999, 3000, -1, 0},
  };
  constexpr long count = 3000;
  bench::SyntheticLineList generator(5);
  std::vector<std::string> records;
  for (long i = 0; i < count; ++i) records.push_back(generator.record(i, count));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> list_records = records;
    if (c.unreadable >= 0) list_records[static_cast<std::size_t>(c.unreadable)].replace(19, 5, "2x.00");
    std::vector<MeasuredLine> rows;
    for (long i = c.rows_from; i < c.rows_to; i += 7) {
      const std::string& r = records[static_cast<std::size_t>(i)];
      rows.push_back(row_of(r.substr(0, 11), "0", r.substr(18, 6)));
    }
    std::string text;
    std::vector<std::int64_t> ends;  // the offset after each record
    for (const std::string& record : list_records) {
      text += record + '\n';
      ends.push_back(static_cast<std::int64_t>(text.size()));
    }
    const test_support::TempDir dir;
    const std::string list = dir.put("lines.dat", text);

    textio::Units oracle_units;
    open_line_list(oracle_units, list);
    const TableMatches expected = every_match_in_turn(oracle_units, rows, deck::max_records_per_search);
    std::int64_t last_read = c.last_read;
    if (last_read < 0) {
      // The record that gives the last of the rows its first match.
      last_read = 0;
      for (const TableRowMatches& row : expected.rows) last_read = std::max(last_read, row.first);
    }
    const std::int64_t build_stands = last_read == 0 ? ends.back() : ends.at(static_cast<std::size_t>(last_read - 1));

    textio::ScanOptions options;
    options.threads = 1;
    for (const TableScan scan : {TableScan::first_matches, TableScan::every_match}) {
      textio::Units units;
      open_line_list(units, list);
      match_table(units, rows, scan, options);
      EXPECT_EQ(units.find(line_list_unit)->position, scan == TableScan::first_matches ? build_stands : ends.back())
          << (scan == TableScan::first_matches ? "build" : "dry run");
    }
  }
}

}  // namespace
}  // namespace ewdeck::tools
