// The line-list search is the program's hot path: once the reader's buffer
// exists, a search pass must not touch the heap, however many records it reads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "support/files.h"
#include "support/line_list_record.h"
#include "textio/units.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Out of line: inlined into the string code of the test, they show GCC a
// free of what it takes for the built-in new's memory (-Wmismatched-new-delete).
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ewdeck;

TEST(LineSearchAllocation, ASearchPassAllocatesNothingPerRecord) {
  const test_support::TempDir dir;
  constexpr int records = 20'000;
  std::vector<std::string> list;
  test_support::LineListEntry entry;
  entry.gflog = -1.5;
  entry.code = 26.0;
  entry.e = 1000.0;
  entry.xj = 2.5;
  entry.label = "a5D";
  entry.ep = 2000.0;
  entry.xjp = 3.5;
  entry.labelp = "z5F";
  entry.gammar = 8.1;
  entry.gammas = -6.0;
  entry.gammaw = -7.6;
  entry.ref = "K88";
  entry.nblo = 1;
  entry.nbup = 2;
  entry.iso1 = 56;
  entry.x1 = -0.057;
  entry.other1 = "x";
  entry.other2 = "y";
  entry.lande = 1;
  entry.landeg = 2;
  entry.isoshift = 3;
  entry.alpha = 0.25;
  for (int i = 0; i < records; ++i) {
    entry.wl = 300.0 + 0.01 * i;
    list.push_back(test_support::line_list_record(entry));
  }
  const std::string path = dir.put("fort.10", test_support::lines(list));

  textio::Units units;
  ASSERT_EQ(setenv("FORT10", path.c_str(), 1), 0);
  textio::OpenRequest request{};
  request.number = 10;
  request.status = textio::FileStatus::old_file;
  request.read_only = true;
  request.shared = true;
  request.record_length = 160;
  units.open_unit(request);

  deck::RunState s;
  const deck::RecordTargets targets(s);
  s.WLOBS = 100.0F;  // below every record: no match, so the search reads the whole list
  s.WLTOL = 0.001F;
  s.CODE1 = 26.0F;

  // The first pass creates the reader and its buffer.
  ASSERT_EQ(deck::search_line_list(units, s, targets), deck::SearchOutcome::exhausted);
  units.rewind_unit(10);

  const long before = allocations.load();
  EXPECT_EQ(deck::search_line_list(units, s, targets), deck::SearchOutcome::exhausted);
  const long during = allocations.load() - before;
  EXPECT_EQ(s.ILINE, records + 1);  // every record was read
  EXPECT_FLOAT_EQ(s.ALPHA, 0.25F);  // and decoded whole
  EXPECT_EQ(during, 0);

  units.close_all_quietly();
  unsetenv("FORT10");
}

}  // namespace
