// The line-list tools read on threads against the same tools reading in
// order: on generated lists, whole or damaged in every way the record layer
// knows, `check`, `find` and `find --table` give the same summary, the same
// diagnostics in the same order (record numbers, texts, the 50 shown of each
// kind) and the same status, whatever the number of pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "realistic_line_list.h"
#include "support/classifying_ways.h"
#include "support/files.h"
#include "support/tool_run.h"
#include "synthetic_line_list.h"
#include "textio/io_error.h"
#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/check/duplicate_records.h"
#include "tools/check/line_check.h"
#include "tools/check/order_sample.h"
#include "tools/find/find_line.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"
#include "tools/table/find_table.h"
#include "tools/table/line_table.h"

namespace ewdeck::tools {
namespace {

bool long_run() { return std::getenv("EWDECK_DIFFERENTIAL_LONG") != nullptr; }

// Written and dated a minute back: a file written just now makes a reader
// wait until it is settled.
std::string put_settled(const test_support::TempDir& dir, const std::string& name, const std::string& content) {
  const std::string path = dir.put(name, content);
  test_support::date_back(path, 60);
  return path;
}

// The order a generated list's records come in: the duplicate test reads a
// list in wavelength order without a table, and the others with one, or in
// part.
enum class Order { as_made, two_lists, a_few_moved, shuffled, reversed, orders };

void reorder(std::mt19937_64& random, Order order, std::vector<std::string>& records) {
  switch (order) {
    case Order::two_lists: {
      const std::vector<std::string> first = records;
      for (std::size_t i = 0; i < first.size(); i += 1 + random() % 3) records.push_back(first[i]);
      break;
    }
    case Order::a_few_moved:
      for (std::uint64_t k = 0, moves = 1 + random() % 5; k < moves && records.size() > 1; ++k) {
        const std::size_t from = random() % records.size();
        const std::string moved = records[from];
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(from));
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(random() % records.size()), moved);
      }
      break;
    case Order::shuffled:
      std::shuffle(records.begin(), records.end(), random);
      break;
    case Order::reversed:
      std::reverse(records.begin(), records.end());
      break;
    default:
      break;
  }
}

// A list of `count` records, some damaged: unreadable fields, fields only
// the exact decode reads (exponents, commas, tabs), NaN, CR line ends, short,
// long and empty records, duplicates, a 0x1A record, no last line feed; in
// the order given.
// Half the lists have the species mix of a real one (Fe I about 30 %, Fe II
// about 12 %), in wavelength order before `order` moves them: most records
// of a common code then stand below a measured line of that code, each nearer
// than the one before it.
std::string generated_list(std::mt19937_64& random, int count, std::vector<std::string>& records,
                           Order order = Order::as_made) {
  bench::SyntheticLineList list(random());
  const bool real_mix = random() % 2 == 0;
  const bench::RealisticLineList real(count, bench::ListShape::fe2_last, bench::ListOrder::sorted, random());
  const std::string alphabet = "0123456789  ..+-,eEdD\t*xn";
  const std::uint64_t damage = random() % 6;  // how damaged this list is; 5: a flood
  std::string content;
  records.clear();
  for (int i = 0; i < count; ++i) {
    std::string record = real_mix ? real.record_at(i) : list.record(i, count);
    if (damage == 5 || (damage > 0 && random() % (60 / damage) == 0))
      record[random() % record.size()] = alphabet[random() % alphabet.size()];
    if (damage > 0 && random() % (200 / damage) == 0) record.resize(random() % record.size());
    if (random() % 100 == 0) record += " and more";
    if (random() % 150 == 0) record.clear();
    if (random() % 200 == 0) record.replace(0, 11, "        NaN");
    if (damage > 1 && random() % 20 == 0 && !records.empty()) record = records[random() % records.size()];
    if (damage > 2 && random() % 400 == 0) record = "\x1a";
    records.push_back(record);
  }
  reorder(random, order, records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    content += records[i];
    if (random() % 30 == 0) content += '\r';
    if (i + 1 < records.size() || random() % 3 != 0) content += '\n';
  }
  return content;
}

// The records the check names as duplicate, and how many it found: from its
// diagnostics.
struct Duplicates {
  std::uint64_t count = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;  // record, and the earlier one
  friend bool operator==(const Duplicates&, const Duplicates&) = default;
};
Duplicates reported_duplicates(const std::string& err) {
  Duplicates duplicates;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const std::string named = ": warning: the same WL and CODE as record ";
    const std::string hidden = " more record";
    if (const std::size_t at = line.find(named); at != std::string::npos) {
      const std::size_t colon = line.rfind(':', at - 1);
      duplicates.shown.emplace_back(std::stoull(line.substr(colon + 1, at - colon - 1)),
                                    std::stoull(line.substr(at + named.size())));
      ++duplicates.count;
    } else if (const std::size_t more = line.find(hidden);
               more != std::string::npos && line.find("with the WL and CODE of an earlier one") != std::string::npos) {
      const std::size_t space = line.rfind(' ', more - 1);
      duplicates.count += std::stoull(line.substr(space + 1, more - space - 1));
    }
  }
  return duplicates;
}

// The same from the records a search reads one by one, with a map of each
// key's first record.
Duplicates duplicates_by_map(const std::string& list, std::uint64_t searched) {
  textio::Units units;
  open_line_list(units, list);
  RecordKeyReader reading;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> first_of;
  Duplicates duplicates;
  for (std::uint64_t number = 1; number <= searched; ++number) {
    const std::optional<std::string_view> record = units.fetch_record(line_list_unit);
    if (!record) break;
    if (!reading.read_key(*record) || std::isnan(reading.WL()) || std::isnan(reading.CODE())) continue;
    const auto [at, inserted] = first_of.emplace(
        std::pair{DuplicateRecords::key_of(reading.WL()), DuplicateRecords::key_of(reading.CODE())}, number);
    if (inserted) continue;
    ++duplicates.count;
    if (duplicates.shown.size() < shown_per_kind) duplicates.shown.emplace_back(number, at->second);
  }
  return duplicates;
}

// Rows of a table of measured lines: mostly lines some record holds.
std::string generated_table(std::mt19937_64& random, const std::vector<std::string>& records, int rows) {
  const char* tolerances[] = {"0", "0.0001", "0.01", "5", "-1", "1000"};
  std::string table = "# wavelength tolerance ew code\n";
  for (int i = 0; i < rows; ++i) {
    const std::string& record = records[random() % records.size()];
    std::string WL = record.size() >= 11 ? record.substr(0, 11) : "400.0";
    std::string CODE = record.size() >= 24 ? record.substr(18, 6) : "26.00";
    if (WL.find_first_not_of("0123456789.+- ") != std::string::npos ||
        WL.find_first_of("0123456789") == std::string::npos)
      WL = "400.0";
    if (CODE.find_first_not_of("0123456789.+- ") != std::string::npos ||
        CODE.find_first_of("0123456789") == std::string::npos)
      CODE = "26.00";
    if (random() % 5 == 0) CODE = "99.99";
    // Just off the record's wavelength: most likely no match, and the nearest of the code shown.
    if (random() % 4 == 0 && WL.find('.') != std::string::npos) WL += std::to_string(1 + random() % 9);
    table += WL + " " + tolerances[random() % std::size(tolerances)] + " 10 " + CODE + "\n";
  }
  return table;
}

using test_support::ToolRun;

// A tool's run on fresh units; an error it stops on is part of its outcome.
template <typename Tool>
ToolRun run(Tool&& tool) {
  return test_support::run_tool(std::forward<Tool>(tool), test_support::IoErrors::kept);
}

void expect_same(const ToolRun& threaded, const ToolRun& in_order, const std::string& how) {
  EXPECT_EQ(threaded.status, in_order.status) << how;
  EXPECT_EQ(threaded.error, in_order.error) << how;
  EXPECT_EQ(threaded.out, in_order.out) << how;
  EXPECT_EQ(threaded.err, in_order.err) << how;
}

// Each way of classifying the bytes, taken by every check the tools build.
class LineToolsPassWays : public test_support::ClassifyingWay {};
EWDECK_FOR_EVERY_CLASSIFYING_WAY(LineToolsPassWays);

TEST_P(LineToolsPassWays, ThreadsGiveTheOutputOfOneReadInOrder) {
  take_as_widest();
  std::mt19937_64 random(77);
  const int lists = long_run() ? 3'000 : 120;
  const test_support::TempDir dir;
  int nearest_shown = 0;  // finds that named the nearest records of the code
  for (int l = 0; l < lists; ++l) {
    std::vector<std::string> records;
    const int count = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 3000 : 300));
    const auto order = static_cast<Order>(static_cast<std::uint64_t>(l) % static_cast<std::uint64_t>(Order::orders));
    const std::string list = put_settled(dir, "lines.dat", generated_list(random, count, records, order));
    const std::string table =
        put_settled(dir, "night.txt", generated_table(random, records, 1 + static_cast<int>(random() % 12)));

    textio::ScanOptions in_order;
    in_order.threads = 1;
    textio::ScanOptions threaded;
    threaded.threads = 2 + static_cast<unsigned>(random() % 7);
    threaded.parallel_bytes = 0;
    // Pieces from a byte (most of them empty, past the most a pass cuts) to
    // the whole list.
    threaded.least_chunk_bytes = std::int64_t{1} << (random() % 21);
    const std::string where = "list " + std::to_string(l) + " (" + std::to_string(records.size()) + " records, " +
                              std::to_string(threaded.threads) + " threads, pieces of at least " +
                              std::to_string(threaded.least_chunk_bytes) + " bytes)";

    // The records a search reads, sometimes fewer than the list holds.
    const std::uint64_t searched = random() % 3 == 0 ? 1 + random() % static_cast<std::uint64_t>(count) : 50'000'000;
    auto check = [&](const textio::ScanOptions& options) {
      return run([&](textio::Units& units, std::ostream& out, std::ostream& err) {
        return check_line_list(units, list, out, err, searched, options);
      });
    };
    const ToolRun checked = check(threaded);
    expect_same(checked, check(in_order), where + " check");
    EXPECT_EQ(reported_duplicates(checked.err), duplicates_by_map(list, searched)) << where << " check";

    auto find_rows = [&](const textio::ScanOptions& options) {
      return run([&](textio::Units& units, std::ostream& out, std::ostream& err) {
        return find_table(units, table, list, out, err, options);
      });
    };
    expect_same(find_rows(threaded), find_rows(in_order), where + " find --table");

    textio::Units table_units;
    for (const MeasuredLine& line : table_rows(read_line_table(table_units, table, TableUse::dry_run))) {
      auto find = [&](const textio::ScanOptions& options) {
        return run([&](textio::Units& units, std::ostream& out, std::ostream& err) {
          return find_line(units, line, list, out, err, options);
        });
      };
      const ToolRun found = find(in_order);
      expect_same(find(threaded), found, where + " find row " + std::to_string(line.row));
      nearest_shown += found.out.find("; nearest of that code:") != std::string::npos ? 1 : 0;
    }
    if (testing::Test::HasFailure()) return;
  }
  // The lists hold what they are for: lines not found whose code some record has.
  EXPECT_GT(nearest_shown, lists / 4);
}

// Lists large enough for check to guess their order from a few records
// first (a guess that only changes how much it reads): in every order, the
// duplicate records of the map, on threads and not.
TEST_P(LineToolsPassWays, ALargeListInAnyOrderGivesTheDuplicatesOfAMap) {
  take_as_widest();
  std::mt19937_64 random(19);
  const test_support::TempDir dir;
  for (std::size_t o = 0; o < static_cast<std::size_t>(Order::orders); ++o) {
    std::vector<std::string> records;
    const std::string content = generated_list(random, 7000, records, static_cast<Order>(o));
    ASSERT_GE(static_cast<std::int64_t>(content.size()), order_sample_bytes);
    const std::string list = put_settled(dir, "lines.dat", content);
    for (const unsigned threads : {1U, 5U}) {
      textio::ScanOptions options;
      options.threads = threads;
      options.parallel_bytes = 0;
      const ToolRun checked = run([&](textio::Units& units, std::ostream& out, std::ostream& err) {
        return check_line_list(units, list, out, err, 50'000'000, options);
      });
      EXPECT_EQ(reported_duplicates(checked.err), duplicates_by_map(list, 50'000'000))
          << "order " << o << ", " << threads << " threads";
    }
  }
}

// Many matches in a piece: more than a piece keeps for its listing.
TEST_P(LineToolsPassWays, FindListsEveryMatchOfAWideTolerance) {
  take_as_widest();
  const test_support::TempDir dir;
  bench::SyntheticLineList generator(3);
  std::string content;
  const int count = 40000;
  // The first half of another code: the first match, marked, stands in a later piece.
  for (int i = 0; i < count; ++i) {
    std::string record = generator.record(i, count);
    if (i < count / 2) record.replace(18, 6, " 99.99");
    content += record + "\n";
  }
  const std::string path = put_settled(dir, "wide.dat", content);
  const std::string table = put_settled(dir, "wide.txt", "500 1000 10 26.00\n");
  textio::Units table_units;
  const std::vector<MeasuredLine> rows = table_rows(read_line_table(table_units, table, TableUse::dry_run));
  ASSERT_EQ(rows.size(), 1U);
  auto find = [&](unsigned threads) {
    textio::ScanOptions options;
    options.threads = threads;
    options.parallel_bytes = 0;
    return run([&](textio::Units& units, std::ostream& out, std::ostream& err) {
      return find_line(units, rows[0], path, out, err, options);
    });
  };
  const ToolRun in_order = find(1);
  ASSERT_EQ(in_order.status, 0);
  // Far more than 256 records of code 26.00 in each piece of the second half.
  ASSERT_GT(std::count(in_order.out.begin(), in_order.out.end(), '\n'), 4 * 256 + 10);
  expect_same(find(8), in_order, "8 threads");
  expect_same(find(3), in_order, "3 threads");

  // A list that cannot be read again lists its matches as they come.
  const std::string fifo = dir.put("wide.fifo", "");
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t at = 0; at < content.size();) {
      const ssize_t written = ::write(fd, content.data() + at, content.size() - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    ::close(fd);
  });
  ToolRun piped = run([&](textio::Units& units, std::ostream& out, std::ostream& err) {
    return find_line(units, rows[0], fifo, out, err, textio::ScanOptions{});
  });
  writer.join();
  for (std::size_t at = piped.out.find(fifo); at != std::string::npos; at = piped.out.find(fifo, at)) {
    piped.out.replace(at, fifo.size(), path);
  }
  expect_same(piped, in_order, "through a pipe");
}

}  // namespace
}  // namespace ewdeck::tools
