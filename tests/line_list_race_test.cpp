// A line list rewritten in place while it is read, as a writer that takes no
// lock does: a pass over a list that changed proves nothing, so the search
// reads it again, and what a run reports is always what one of the two
// versions gives, or error 66, never an error 64 for a record neither holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "support/files.h"
#include "support/tool_run.h"
#include "synthetic_line_list.h"
#include "textio/io_error.h"
#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/check/line_check.h"
#include "tools/table/table_pass.h"

namespace ewdeck::deck {
namespace {

constexpr int count = 20'000;  // about 3 MB: many pages for a read to tear across
constexpr int searches = 150;

// Two versions of one size: the same records, nine empty lines after them in
// one and before them in the other. Every record of either can be read; a
// read that mixes them cuts records at other places, where label letters
// fall into number fields.
struct Versions {
  std::string a;
  std::string b;
  Versions() {
    bench::SyntheticLineList list(11);
    std::string records;
    for (int i = 0; i < count; ++i) records += list.record(i, count) + "\n";
    const std::string gap(9, '\n');
    a = records + gap;
    b = gap + records;
  }
};

class RacedList {
 public:
  RacedList() : path_(dir_.file("fort.10")) { put(versions().a); }
  ~RacedList() { stop_writer(); }
  static const Versions& versions() {
    static const Versions v;
    return v;
  }
  const std::string& path() const { return path_; }
  void put(const std::string& content) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    std::fclose(file);
  }
  // Rewrites the file in place, one version after the other, until stopped;
  // `resting`: with pauses now and then.
  void start_writer(bool resting = true) {
    running_ = true;
    writer_ = std::thread([this, resting] {
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (fd < 0) return;
      // Now and then the list rests, so that some passes see it whole.
      int pause_us = 0;
      for (bool b = true; running_.load(); b = !b) {
        const std::string& content = b ? versions().b : versions().a;
        if (::pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) break;
        pause_us = (pause_us + 7919) % 30'000;
        if (resting && pause_us > 15'000) ::usleep(static_cast<useconds_t>(pause_us));
      }
      ::close(fd);
    });
  }
  void stop_writer() {
    running_ = false;
    if (writer_.joinable()) writer_.join();
  }

 private:
  test_support::TempDir dir_;
  std::string path_;
  std::atomic<bool> running_{false};
  std::thread writer_;
};

void open_list(textio::Units& units, const std::string& path) { units.open_unit(line_list_request(path)); }

// How one search ended: found at ILINE, not found, or an error number.
std::string search_outcome(textio::Units& units, const textio::ScanOptions& options) {
  RunState s;
  s.WLOBS = 612.3456F;
  s.WLTOL = 0.0005F;
  s.CODE1 = 92.02F;
  const RecordTargets targets(s);
  std::string outcome;
  try {
    outcome = search_line_list(units, s, targets, options) == SearchOutcome::found
                  ? "found at " + std::to_string(s.ILINE) + " WL " + std::to_string(s.WL)
                  : "exhausted";
  } catch (const textio::IoError& error) {
    outcome = "error " + std::to_string(static_cast<int>(error.number()));
  }
  units.rewind_unit(line_list_unit);
  return outcome;
}

// On one thread and on four: every outcome met while the list is rewritten
// is that of one version or error 66.
void expect_one_versions_outcome_or_66(std::string (*outcome_of)(textio::Units&, const textio::ScanOptions&)) {
  RacedList list;
  for (const unsigned threads : {1U, 4U}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    textio::ScanOptions options;
    options.threads = threads;
    options.parallel_bytes = threads == 1 ? textio::ScanOptions::default_parallel_bytes : 0;

    textio::Units units;
    list.put(RacedList::versions().a);
    open_list(units, list.path());
    const std::string of_a = outcome_of(units, options);
    list.put(RacedList::versions().b);
    const std::string of_b = outcome_of(units, options);
    ASSERT_NE(of_a, of_b);
    ASSERT_EQ(of_a.rfind("found at ", 0), 0U) << of_a;

    std::map<std::string, int> seen;
    list.start_writer();
    for (int i = 0; i < searches; ++i) ++seen[outcome_of(units, options)];
    list.stop_writer();
    for (const auto& [outcome, times] : seen) {
      EXPECT_TRUE(outcome == of_a || outcome == of_b || outcome == "error 66") << outcome << " (" << times << "x)";
    }
  }
}

TEST(LineListRace, SearchGivesOneVersionsOutcomeOrErrorSixtySix) { expect_one_versions_outcome_or_66(search_outcome); }

// A list rewritten without pause changes during almost every pass: a search
// that meets a change in three passes running gives up, naming the list.
// (On a loaded machine the writer may miss a pass now and then, so the
// search is tried until it gives up.)
TEST(LineListRace, ListChangingThroughEveryPassIsErrorSixtySix) {
  RacedList list;
  textio::Units units;
  open_list(units, list.path());
  textio::ScanOptions options;
  options.threads = 1;
  std::optional<std::string> message;
  list.start_writer(false);
  for (int i = 0; i < 200 && !message; ++i) {
    RunState s;
    s.WLOBS = 612.3456F;
    s.WLTOL = 0.0005F;
    s.CODE1 = 92.02F;
    const RecordTargets targets(s);
    try {
      const SearchOutcome outcome = search_line_list(units, s, targets, options);
      EXPECT_EQ(outcome, SearchOutcome::found);
    } catch (const textio::IoError& error) {
      ASSERT_EQ(error.number(), textio::ErrorNumber::line_list_changed);
      message = error.what();
    }
    units.rewind_unit(line_list_unit);
  }
  list.stop_writer();
  EXPECT_EQ(message, "line list changed while it was read, unit 10, file " + list.path());
}

// How the one pass of a build ends for a row of the line the search test
// looks for, and a row of a line no version holds.
std::string table_outcome(textio::Units& units, const textio::ScanOptions& options) {
  std::vector<tools::MeasuredLine> rows(2);
  rows[0].WLOBS = 612.3456F;
  rows[0].WLTOL = 0.0005F;
  rows[0].CODE1 = 92.02F;
  rows[1].WLOBS = 100.0F;
  rows[1].CODE1 = 1.0F;
  std::string outcome;
  try {
    for (const tools::RowOutcome& row : tools::search_table(units, rows, options)) {
      outcome += row.kind == tools::RowOutcome::Kind::found     ? "found at " + std::to_string(row.record) + "; "
                 : row.kind == tools::RowOutcome::Kind::stopped ? "stopped at " + std::to_string(row.record) + "; "
                                                                : "not found; ";
    }
  } catch (const textio::IoError& error) {
    outcome = "error " + std::to_string(static_cast<int>(error.number()));
  }
  units.rewind_unit(line_list_unit);
  return outcome;
}

TEST(LineListRace, TableSearchGivesOneVersionsOutcomesOrErrorSixtySix) {
  expect_one_versions_outcome_or_66(table_outcome);
}

TEST(LineListRace, CheckGivesOneVersionsReportOrErrorSixtySix) {
  RacedList list;
  // The report: the diagnostics and the summary as they come.
  auto check = [&] {
    const test_support::ToolRun run = test_support::run_tool(
        [&](textio::Units& units, std::ostream& out, std::ostream&) {
          return tools::check_line_list(units, list.path(), out, out);
        },
        test_support::IoErrors::kept);
    return run.error ? "error " + std::to_string(static_cast<int>(*run.error)) : run.out;
  };
  list.put(RacedList::versions().a);
  const std::string of_a = check();
  list.put(RacedList::versions().b);
  const std::string of_b = check();
  ASSERT_NE(of_a, of_b);

  std::map<std::string, int> seen;
  list.start_writer();
  for (int i = 0; i < searches / 3; ++i) ++seen[check()];
  list.stop_writer();
  for (const auto& [outcome, times] : seen) {
    EXPECT_TRUE(outcome == of_a || outcome == of_b || outcome == "error 66") << outcome << " (" << times << "x)";
  }
}

}  // namespace
}  // namespace ewdeck::deck
