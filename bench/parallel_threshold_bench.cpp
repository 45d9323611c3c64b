// Where a parallel scan starts to pay: the same search without a match over
// lists of growing size, on one thread and on every CPU this process may use,
// with the size threshold out of the way.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "synthetic_line_list.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace {

using namespace ewdeck;

const std::string& list_of(long records) {
  static std::map<long, std::string> paths;
  auto found = paths.find(records);
  if (found != paths.end()) return found->second;
  char pattern[] = "/tmp/ewdeck-threshold-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string path = std::string(pattern) + "/fort.10";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr || !bench::SyntheticLineList().write(file, records)) std::abort();
  std::fclose(file);
  return paths.emplace(records, path).first->second;
}

void BM_SearchBySize(benchmark::State& state) {
  const long records = state.range(0);
  textio::Units units;
  setenv("FORT10", list_of(records).c_str(), 1);
  units.open_unit(textio::OpenRequest{10, std::nullopt, textio::FileStatus::old_file, true, true, 160});
  deck::RunState s;
  const deck::RecordTargets targets(s);
  s.WLOBS = 100.0F;
  s.WLTOL = 0.001F;
  s.CODE1 = 26.0F;
  textio::ScanOptions options;
  options.threads = static_cast<unsigned>(state.range(1));
  options.parallel_bytes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(deck::search_line_list(units, s, targets, options));
    units.rewind_unit(10);
  }
  state.SetItemsProcessed(state.iterations() * records);
}
// Second argument: threads, 1 or 0 (one per CPU).
BENCHMARK(BM_SearchBySize)
    ->ArgsProduct({{1'000, 4'000, 16'000, 64'000, 256'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
