// What one very wide row costs the dry run of a table: the candidate rows of
// 100,000 measured lines walked for 250,000 line-list records, without and
// with one more row of tolerance 1000 nm over the whole spectrum. The second
// should cost no more than the records that row holds (all of them, once
// each): the ratio of the two times is the figure to watch.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "tools/table/candidate_rows.h"
#include "tools/table/measured_line.h"

namespace {

using ewdeck::tools::CandidateRows;
using ewdeck::tools::MeasuredLine;

constexpr float codes[] = {26.00F, 26.01F, 22.00F, 24.00F, 28.00F};

std::vector<MeasuredLine> measured_rows(std::size_t n, bool wide) {
  std::mt19937 random(12);
  std::uniform_real_distribution<float> wavelength(300.0F, 1000.0F);
  std::uniform_real_distribution<float> tolerance(0.001F, 0.02F);
  std::vector<MeasuredLine> lines(n);
  for (MeasuredLine& line : lines) {
    line.WLOBS = wavelength(random);
    line.WLTOL = tolerance(random);
    line.CODE1 = codes[random() % std::size(codes)];
  }
  if (wide) {
    MeasuredLine line;
    line.WLOBS = 500.0F;
    line.WLTOL = 1000.0F;
    line.CODE1 = 26.00F;
    lines.push_back(line);
  }
  return lines;
}

struct Record {
  float WL;
  float CODE;
};

std::vector<Record> line_list(std::size_t n) {
  std::mt19937 random(13);
  std::uniform_real_distribution<float> wavelength(300.0F, 1000.0F);
  std::vector<Record> records(n);
  for (Record& record : records) record = {wavelength(random), codes[random() % std::size(codes)]};
  return records;
}

// range(0): 0 without the wide row, 1 with it.
void BM_CandidateRows(benchmark::State& state) {
  const CandidateRows candidates(measured_rows(100'000, state.range(0) != 0));
  const std::vector<Record> records = line_list(250'000);
  std::size_t offered = 0;
  for (auto _ : state) {
    for (const Record& record : records) {
      candidates.for_each(record.WL, record.CODE, [&](std::size_t row) { offered += row; });
    }
    benchmark::DoNotOptimize(offered);
  }
  state.counters["ns/record"] = benchmark::Counter(
      static_cast<double>(records.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CandidateRows)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
