// A line list rewritten in place while it is read, as a writer that takes no
// lock does: a pass over a list that changed proves nothing, so the search
// reads it again, and so does every tool (build's table pass, find, find
// --table, check); what a run reports is always what one of the two versions
// gives, or error 66, never an error 64 for a record neither holds, nor a
// record not found that both hold, nor the output of one pass printed before
// that of the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "support/files.h"
#include "synthetic_line_list.h"
#include "textio/file_stamp.h"
#include "textio/io_error.h"
#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/check/line_check.h"
#include "tools/find/find_line.h"
#include "tools/table/find_table.h"
#include "tools/table/table_pass.h"

namespace ewdeck::deck {
namespace {

constexpr int count = 20'000;  // about 3 MB: many pages for a read to tear across
constexpr int searches = 150;

// Two versions of one file.
struct Versions {
  std::string a;
  std::string b;
};

std::vector<std::string> synthetic_records() {
  bench::SyntheticLineList list(11);
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) records.push_back(list.record(i, count) + "\n");
  return records;
}

// Two versions of one size: the same records, nine empty lines after them in
// one and before them in the other. Every record of either can be read; a
// read that mixes them cuts records at other places, where label letters
// fall into number fields.
const Versions& shifted_records() {
  static const Versions v = [] {
    std::string records;
    for (const std::string& record : synthetic_records()) records += record;
    const std::string gap(9, '\n');
    return Versions{records + gap, gap + records};
  }();
  return v;
}

// Two versions of one size whose records differ in place only: the record
// the search looks for comes early in the first and last in the second. A
// read that takes the start of the second but the rest of the first misses
// it altogether, though every record it reads is whole.
const Versions& moved_record() {
  static const Versions v = [] {
    std::vector<std::string> records = synthetic_records();
    std::string last;
    for (const std::string& record : records) last += record;
    std::rotate(records.begin() + count / 10, records.end() - 1, records.end());
    std::string early;
    for (const std::string& record : records) early += record;
    return Versions{early, last};
  }();
  return v;
}

class RacedList {
 public:
  explicit RacedList(const Versions& versions = shifted_records())
      : versions_(versions), path_(dir_.file("fort.10")), table_(dir_.put("night.txt", table_rows)) {
    put(versions_.a);
  }
  ~RacedList() { stop_writer(); }
  // The line the search test looks for, and a line no version holds.
  static constexpr const char* table_rows = "612.3456 0.0005 10 92.02\n100.0 0 10 1.0\n";
  const Versions& versions() const { return versions_; }
  const std::string& path() const { return path_; }
  const std::string& table() const { return table_; }
  void put(const std::string& content) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    std::fclose(file);
  }
  // Rewrites the file in place, one version after the other, until stopped;
  // `resting`: with pauses now and then. Each version goes out in pieces, as
  // an editor or a copy writes a file: every piece gives the list a new
  // modification time, which a reader's stamps see. (One write of the whole
  // file, begun before a pass and still copying during it, tears what the
  // pass reads with the stamps unchanged; no reader can tell that from a
  // list as it is, and on a loaded machine such a copy outlasts a pass.)
  void start_writer(bool resting = true) {
    running_ = true;
    writer_ = std::thread([this, resting] {
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (fd < 0) return;
      // Now and then the list rests, so that some passes see it whole.
      int pause_us = 0;
      for (bool b = true; running_.load(); b = !b) {
        const std::string& content = b ? versions_.b : versions_.a;
        constexpr std::size_t piece = 64 * 1024;
        bool written = true;
        for (std::size_t at = 0; written && at < content.size(); at += piece) {
          const std::size_t size = std::min(piece, content.size() - at);
          next_piece(true);
          written = ::pwrite(fd, content.data() + at, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
        }
        next_piece(false);
        if (!written) break;
        pause_us = (pause_us + 7919) % 30'000;
        if (resting && pause_us > 15'000) ::usleep(static_cast<useconds_t>(pause_us));
      }
      ::close(fd);
    });
  }
  // Whether, since `stalls()` gave `before`, the list stood half rewritten
  // with its stamps unchanged (in the write of one piece, or between two)
  // for longer than a reader takes a write to last: on a loaded machine the
  // writer is held up now and then. A reader may then read one mix of the
  // versions on two passes and rightly stop on a record it cuts: the list
  // held it, or (within one write) nothing tells it from a list that does.
  // (A piece begun less than that long ago cannot have fooled a reader that
  // is done.)
  std::int64_t stalls() const { return stalls_.load(); }
  bool held_up(std::int64_t before) const {
    const std::int64_t since = piece_since_.load();
    return stalls_.load() != before || (since != 0 && now() - since >= textio::write_duration_nanoseconds);
  }
  // The list's modification time.
  timespec modified() const {
    struct stat info {};
    EXPECT_EQ(::stat(path_.c_str(), &info), 0);
    return info.st_mtim;
  }
  // Rewrites the file in place in one write, then sets its modification time
  // back to `modified`: a write the stamps do not see, as one long write
  // begun before a pass and still copying during it is not seen.
  void write_unseen(const std::string& content, const timespec& modified) const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    EXPECT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  }
  void stop_writer() {
    running_ = false;
    if (writer_.joinable()) writer_.join();
  }

 private:
  const test_support::TempDir dir_;
  const Versions& versions_;
  std::string path_;
  std::string table_;
  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Ends the time of the piece being written (a stall when it was long), and
  // begins that of the next, or else leaves the list whole.
  void next_piece(bool another) {
    const std::int64_t at = now();
    const std::int64_t since = piece_since_.load();
    if (since != 0 && at - since >= textio::write_duration_nanoseconds) ++stalls_;
    piece_since_ = another ? at : 0;
  }
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> piece_since_{0};  // 0: the list is one version
  std::atomic<std::int64_t> stalls_{0};
  std::thread writer_;
};

void open_list(textio::Units& units, const std::string& path) { units.open_unit(line_list_request(path)); }

std::string error_outcome(const textio::IoError& error) {
  return "error " + std::to_string(static_cast<int>(error.number())) + ": " + error.what();
}

// How one search ended: found at ILINE, not found, or an error number.
std::string search_outcome(const RacedList& list, const textio::ScanOptions& options) {
  textio::Units units;
  open_list(units, list.path());
  RunState s;
  s.WLOBS = 612.3456F;
  s.WLTOL = 0.0005F;
  s.CODE1 = 92.02F;
  const RecordTargets targets(s);
  try {
    return search_line_list(units, s, targets, options) == SearchOutcome::found
               ? "found at " + std::to_string(s.ILINE) + " WL " + std::to_string(s.WL)
               : "exhausted";
  } catch (const textio::IoError& error) {
    return error_outcome(error);
  }
}

// How the one pass of a build ends for the table's rows.
std::string table_outcome(const RacedList& list, const textio::ScanOptions& options) {
  textio::Units units;
  open_list(units, list.path());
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
    outcome = error_outcome(error);
  }
  return outcome;
}

// A tool's status and all it wrote, or the error it ended with (and then
// nothing it wrote before: an error 66 comes before any output).
template <typename Tool>
std::string tool_outcome(Tool&& tool) {
  textio::Units units;
  std::ostringstream out;
  std::ostringstream err;
  std::string outcome;
  try {
    outcome = "status " + std::to_string(tool(units, out, err)) + "\n";
  } catch (const textio::IoError& error) {
    outcome = error_outcome(error) + "\n";
  }
  return outcome + out.str() + "--- standard error\n" + err.str();
}

std::string find_outcome(const RacedList& list, const textio::ScanOptions& options) {
  tools::MeasuredLine line;
  line.WLOBS = 612.3456F;
  line.WLTOL = 0.0005F;
  line.CODE1 = 92.02F;
  line.columns[0] = "612.3456";
  line.columns[1] = "0.0005";
  line.columns[3] = "92.02";
  return tool_outcome([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return tools::find_line(units, line, list.path(), out, err, options);
  });
}

std::string find_table_outcome(const RacedList& list, const textio::ScanOptions& options) {
  return tool_outcome([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return tools::find_table(units, list.table(), list.path(), out, err, options);
  });
}

std::string check_outcome(const RacedList& list, const textio::ScanOptions& options) {
  return tool_outcome([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return tools::check_line_list(units, list.path(), out, err, max_records_per_search, options);
  });
}

using OutcomeOf = std::string (*)(const RacedList&, const textio::ScanOptions&);

struct Reader {
  const char* name;
  OutcomeOf outcome_of;
  int runs;  // while the list is rewritten, on each number of threads
};
const Reader readers[] = {
    {"search", search_outcome, searches},   {"build's table pass", table_outcome, searches},
    {"find", find_outcome, searches / 3},   {"find --table", find_table_outcome, searches / 3},
    {"check", check_outcome, searches / 3},
};

textio::ScanOptions on_threads(unsigned threads) {
  textio::ScanOptions options;
  options.threads = threads;
  options.parallel_bytes = threads == 1 ? textio::ScanOptions::default_parallel_bytes : 0;
  return options;
}

// Error 66, naming the list; a tool's outcome says too that it wrote nothing.
bool gave_up(const std::string& outcome, const RacedList& list) {
  const std::string changed = "error 66: line list changed while it was read, unit 10, file " + list.path();
  return outcome == changed || outcome == changed + "\n--- standard error\n";
}

// What each version alone gives; they differ, and neither is an error.
std::pair<std::string, std::string> versions_outcomes(RacedList& list, const Reader& reader,
                                                      const textio::ScanOptions& options) {
  list.put(list.versions().a);
  std::string of_a = reader.outcome_of(list, options);
  list.put(list.versions().b);
  std::string of_b = reader.outcome_of(list, options);
  EXPECT_NE(of_a, of_b);
  EXPECT_NE(of_a.rfind("error", 0), 0U) << of_a;
  EXPECT_NE(of_b.rfind("error", 0), 0U) << of_b;
  return {std::move(of_a), std::move(of_b)};
}

// On one thread and on four: every outcome met while the list is rewritten
// is that of one version or error 66.
TEST(LineListRace, EveryReaderGivesOneVersionsOutcomeOrErrorSixtySix) {
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    RacedList list;
    for (const unsigned threads : {1U, 4U}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const textio::ScanOptions options = on_threads(threads);
      const auto [of_a, of_b] = versions_outcomes(list, reader, options);
      if (testing::Test::HasFailure()) return;

      // A run while the writer was held up shows what the list held, or what
      // no reader can tell, not how the reader reads.
      std::map<std::string, int> seen;
      list.start_writer();
      for (int i = 0; i < reader.runs; ++i) {
        const std::int64_t stalls = list.stalls();
        std::string outcome = reader.outcome_of(list, options);
        if (!list.held_up(stalls)) ++seen[std::move(outcome)];
      }
      list.stop_writer();
      for (const auto& [outcome, times] : seen) {
        EXPECT_TRUE(outcome == of_a || outcome == of_b || gave_up(outcome, list)) << outcome << " (" << times << "x)";
      }
    }
  }
}

// A list rewritten without pause changes during almost every pass: a reader
// that meets a change in three passes running gives up, naming the list.
// (On a loaded machine the writer may miss a pass now and then, so each is
// tried until it gives up.)
TEST(LineListRace, ListChangingThroughEveryPassIsErrorSixtySix) {
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    RacedList list;
    const textio::ScanOptions options = on_threads(1);
    const auto [of_a, of_b] = versions_outcomes(list, reader, options);
    std::string outcome;
    list.start_writer(false);
    for (int i = 0; i < 200 && outcome.rfind("error", 0) != 0; ++i) {
      const std::int64_t stalls = list.stalls();
      outcome = reader.outcome_of(list, options);
      // So does a run while the writer was held up.
      if (list.held_up(stalls) && !gave_up(outcome, list)) {
        outcome.clear();
        continue;
      }
      if (outcome.rfind("error", 0) != 0) {
        EXPECT_TRUE(outcome == of_a || outcome == of_b) << outcome;
      }
    }
    list.stop_writer();
    EXPECT_TRUE(gave_up(outcome, list)) << outcome;
  }
}

// Whether an outcome takes a record for the line the search test looks for
// (for the table, its first row).
bool search_found(const std::string& outcome) { return outcome.rfind("found at ", 0) == 0; }
bool tool_found(const std::string& outcome) { return outcome.rfind("status 0\n", 0) == 0; }
bool first_row_found(const std::string& outcome) {
  const std::size_t row = outcome.find("\n     1 ");
  return row != std::string::npos && outcome.find("  found, record ", row) < outcome.find('\n', row + 1);
}

struct TornReader {
  Reader reader;
  bool (*found)(const std::string&);
};
const TornReader torn_readers[] = {
    {readers[0], search_found},
    {readers[1], search_found},
    {readers[2], tool_found},
    {readers[3], first_row_found},
};

// One write the stamps do not see, begun during a reader's first pass, tears
// it: the reader may take the record at another number than either version
// has it, but never reports the record not there, nor a row not found,
// unless a second pass does too; that one reads the list whole, the write
// done. So a search that takes nothing ends as one version's own search does,
// or with error 66.
TEST(LineListRace, TornReadNeverPassesForNotFound) {
  for (const TornReader& torn : torn_readers) {
    const Reader& reader = torn.reader;
    SCOPED_TRACE(reader.name);
    RacedList list(moved_record());
    for (const unsigned threads : {1U, 4U}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const textio::ScanOptions options = on_threads(threads);
      const auto [of_a, of_b] = versions_outcomes(list, reader, options);
      if (testing::Test::HasFailure()) return;
      EXPECT_TRUE(torn.found(of_a)) << of_a;
      EXPECT_TRUE(torn.found(of_b)) << of_b;

      // How long a reader takes, once the list's stamps have settled.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const timespec modified = list.modified();
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(reader.outcome_of(list, options), of_b);
      const auto pass = std::chrono::steady_clock::now() - start;

      // The list is b; the writes alternate, a first, each begun at another
      // point of the run. Nearly every other run meets a tear: a third of the
      // runs of the race above are plenty.
      std::map<std::string, int> seen;
      for (int i = 0; i < reader.runs / 3; ++i) {
        const auto delay = pass * ((i * 7919) % 1000) / 1000;
        const std::string& next = i % 2 == 0 ? list.versions().a : list.versions().b;
        std::thread writer([&] {
          std::this_thread::sleep_for(delay);
          list.write_unseen(next, modified);
        });
        ++seen[reader.outcome_of(list, options)];
        writer.join();
      }
      for (const auto& [outcome, times] : seen) {
        if (torn.found(outcome)) continue;
        EXPECT_TRUE(outcome == of_a || outcome == of_b || gave_up(outcome, list)) << outcome << " (" << times << "x)";
      }
    }
  }
}

}  // namespace
}  // namespace ewdeck::deck
