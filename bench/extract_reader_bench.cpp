// A large line-database extract read into records in one pass: 1,000,000
// lines of each format (the long format's four lines a transition), on one
// core and on the scan workers. The figure to hold is the time a line on one
// core, which must stay under a microsecond (the counter ns_per_line).
//
// The lines' species are mixed as in a real extract (realistic_extract.h);
// the wavelengths are in vacuum (the slower road, through the formula), with
// a figure in air beside it. The whole command, reading the file and writing
// the list included, is timed against wc -l by convert_compare.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "realistic_extract.h"
#include "tools/convert/extract_reader.h"

namespace {

using ewdeck::tools::ExtractFormat;
using ewdeck::tools::Medium;

constexpr std::size_t extract_lines = 1'000'000;

enum class Road { vacuum, air };

const std::string& extract(ExtractFormat format, Road road) {
  const auto written = ewdeck::bench::realistic_extract;
  if (format == ExtractFormat::long_format) {
    static const std::string long_text = written(ExtractFormat::long_format, Medium::vacuum, 6, extract_lines / 4);
    return long_text;
  }
  if (road == Road::air) {
    static const std::string air_text = written(ExtractFormat::short_format, Medium::air, 5, extract_lines);
    return air_text;
  }
  static const std::string short_text = written(ExtractFormat::short_format, Medium::vacuum, 5, extract_lines);
  return short_text;
}

void read(benchmark::State& state, ExtractFormat format, std::size_t threads, Road road = Road::vacuum) {
  const std::string& text = extract(format, road);
  std::size_t records = 0;
  for (auto _ : state) {
    const ewdeck::tools::ExtractReading reading = ewdeck::tools::read_extract(text, threads);
    records = reading.record_count();
    benchmark::DoNotOptimize(reading.records.data());
  }
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  state.counters["records"] = static_cast<double>(records);
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(lines) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ShortFormatOneCore(benchmark::State& state) { read(state, ExtractFormat::short_format, 1); }
void ShortFormatInAirOneCore(benchmark::State& state) { read(state, ExtractFormat::short_format, 1, Road::air); }
void LongFormatOneCore(benchmark::State& state) { read(state, ExtractFormat::long_format, 1); }
void ShortFormatOnTheWorkers(benchmark::State& state) {
  read(state, ExtractFormat::short_format, std::max(1U, std::thread::hardware_concurrency()));
}
void LongFormatOnTheWorkers(benchmark::State& state) {
  read(state, ExtractFormat::long_format, std::max(1U, std::thread::hardware_concurrency()));
}

BENCHMARK(ShortFormatOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShortFormatInAirOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LongFormatOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShortFormatOnTheWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LongFormatOnTheWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
