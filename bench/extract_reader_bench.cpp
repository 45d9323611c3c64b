// A large line-database extract read into records in one pass: 1,000,000
// lines of each format (the long format's four lines a transition), on one
// core and on the scan workers. The figure to hold is the time a line on one
// core, which must stay under a microsecond (the counter ns_per_line).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "support/extract_writer.h"
#include "tools/convert/extract_reader.h"

namespace {

using ewdeck::tools::ExtractFormat;
using ewdeck::tools::Medium;

constexpr std::size_t extract_lines = 1'000'000;

const std::string& extract(ExtractFormat format) {
  static const std::string short_text = [] {
    test_support::ExtractStyle style;
    style.medium = Medium::vacuum;  // the slower road, through the formula
    return test_support::write_extract(test_support::random_source_lines(5, extract_lines), style);
  }();
  static const std::string long_text = [] {
    test_support::ExtractStyle style;
    style.format = ExtractFormat::long_format;
    style.medium = Medium::vacuum;
    return test_support::write_extract(test_support::random_source_lines(6, extract_lines / 4), style);
  }();
  return format == ExtractFormat::short_format ? short_text : long_text;
}

void read(benchmark::State& state, ExtractFormat format, std::size_t threads) {
  const std::string& text = extract(format);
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
void LongFormatOneCore(benchmark::State& state) { read(state, ExtractFormat::long_format, 1); }
void ShortFormatOnTheWorkers(benchmark::State& state) {
  read(state, ExtractFormat::short_format, std::max(1U, std::thread::hardware_concurrency()));
}
void LongFormatOnTheWorkers(benchmark::State& state) {
  read(state, ExtractFormat::long_format, std::max(1U, std::thread::hardware_concurrency()));
}

BENCHMARK(ShortFormatOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LongFormatOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShortFormatOnTheWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LongFormatOnTheWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
