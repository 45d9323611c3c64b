// The pieces of one line-list record's way through the fast search: the bulk
// readability check (both block widths, and with the record's end found in
// the same pass), the cheap bound on wavelength and
// code, and for comparison the general decode of the same record that the
// search no longer does for every record.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "synthetic_line_list.h"
#include "textio/input_editing.h"
#include "textio/plain_record.h"

namespace {

using namespace ewdeck;

// Records in a buffer with room after each, as the record reader hands them out.
struct Records {
  Records() {
    bench::SyntheticLineList list(42);
    for (int i = 0; i < 64; ++i) {
      std::string r = list.record(i, 64);
      size = r.size();
      r.resize(r.size() + textio::PlainRecordCheck::window, ' ');
      texts.push_back(std::move(r));
    }
  }
  std::string_view at(std::size_t i) const { return {texts[i % texts.size()].data(), size}; }
  std::vector<std::string> texts;
  std::size_t size = 0;
};

const Records& records() {
  static const Records r;
  return r;
}

void plain_check(benchmark::State& state, textio::PlainRecordCheck::Blocks blocks) {
  const textio::PlainRecordCheck check(deck::line_list_layout, blocks);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(check.is_plain_in_buffer(records().at(i++)));
  state.SetItemsProcessed(state.iterations());
}
void BM_PlainCheck(benchmark::State& state) { plain_check(state, textio::PlainRecordCheck::Blocks::widest); }
void BM_PlainCheckSixteenColumnBlocks(benchmark::State& state) {
  plain_check(state, textio::PlainRecordCheck::Blocks::sixteen);
}
BENCHMARK(BM_PlainCheck);
BENCHMARK(BM_PlainCheckSixteenColumnBlocks);

// The scan's own step: find the record's end and check it in one pass, over
// records that follow each other in one buffer as they do in the reader's.
void BM_CutAndCheck(benchmark::State& state) {
  const textio::PlainRecordCheck check(deck::line_list_layout);
  std::string list;
  bench::SyntheticLineList lines(7);
  for (int i = 0; i < 4096; ++i) list += lines.record(i, 4096) + '\n';
  const std::size_t size = list.size();
  list.resize(size + textio::PlainRecordCheck::window, ' ');
  std::size_t at = 0;
  for (auto _ : state) {
    const auto cut = check.cut_and_check(list.data() + at);
    benchmark::DoNotOptimize(cut);
    at += cut->line_feed + 1;
    if (at == size) at = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CutAndCheck);

void BM_WavelengthAndCodeBound(benchmark::State& state) {
  const deck::MatchSieve sieve(612.3456F, 0.0005F, 26.01F);  // passes a sixteenth of the records' codes
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sieve.may_take(records().at(i++)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WavelengthAndCodeBound);

void BM_GeneralDecode(benchmark::State& state) {
  deck::RunState s;
  const deck::RecordTargets targets(s);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textio::decode_record(records().at(i++), deck::line_list_layout, targets.targets()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeneralDecode);

}  // namespace
