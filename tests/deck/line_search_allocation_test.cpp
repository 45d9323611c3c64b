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

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/units.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ewdeck;

TEST(LineSearchAllocation, ASearchPassAllocatesNothingPerRecord) {
  char dir_template[] = "/tmp/ewdeck-alloc-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/fort.10";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  constexpr int records = 20'000;
  for (int i = 0; i < records; ++i) {
    std::fprintf(file,
                 "%11.4f%7.3f%6.2f%12.3f%5.1f %-10s%12.3f%5.1f %-10s%6.2f%6.2f%6.2f%-4s%2d%2d%3d%6.3f%3d%6.3f"
                 "%-10s%-10s%5d%5d%6d%6.3f\n",
                 300.0 + 0.01 * i, -1.5, 26.0, 1000.0, 2.5, "a5D", 2000.0, 3.5, "z5F", 8.1, -6.0, -7.6, "K88", 1, 2,
                 56, -0.057, 0, 0.0, "x", "y", 1, 2, 3, 0.25);
  }
  std::fclose(file);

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
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
