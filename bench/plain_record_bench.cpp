// The pieces of one line-list record's way through the fast search: the bulk
// readability check (every block width, with the record's end found in the
// same pass, and the run of records passed over), the cheap bound on wavelength and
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

// Records that follow each other in one buffer as they do in the reader's,
// with a window's room after the last.
struct RecordRun {
  explicit RecordRun(int count) {
    bench::SyntheticLineList lines(7);
    for (int i = 0; i < count; ++i) list += lines.record(i, count) + '\n';
    size = list.size();
    list.resize(size + textio::PlainRecordCheck::window, ' ');
  }
  std::string list;
  std::size_t size = 0;
};

// A way of classifying the bytes this processor lacks is not timed.
bool lacks(benchmark::State& state, textio::PlainRecordCheck::Blocks blocks) {
  if (textio::PlainRecordCheck::has(blocks)) return false;
  state.SkipWithError("this processor lacks the instructions of the way");
  return true;
}

// The scan's own step: find the record's end and check it in one pass, over
// records that follow each other in one buffer.
void cut_and_check(benchmark::State& state, textio::PlainRecordCheck::Blocks blocks) {
  if (lacks(state, blocks)) return;
  const textio::PlainRecordCheck check(deck::line_list_layout, blocks);
  const RecordRun run(4096);
  std::size_t at = 0;
  for (auto _ : state) {
    const auto cut = check.cut_and_check(run.list.data() + at);
    benchmark::DoNotOptimize(cut);
    at += cut->line_feed + 1;
    if (at == run.size) at = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_CutAndCheck(benchmark::State& state) { cut_and_check(state, textio::PlainRecordCheck::Blocks::widest); }
BENCHMARK(BM_CutAndCheck);
BENCHMARK_CAPTURE(cut_and_check, thirty_two_columns, textio::PlainRecordCheck::Blocks::thirty_two);
BENCHMARK_CAPTURE(cut_and_check, sixty_four_columns, textio::PlainRecordCheck::Blocks::sixty_four);

// The scan's run: records passed over one after another, every one of them
// plain and turned away by a digit-sum bound that allows no sum, as most
// records of a long list are.
void plain_run(benchmark::State& state, textio::PlainRecordCheck::Blocks blocks) {
  if (lacks(state, blocks)) return;
  const textio::PlainRecordCheck check(deck::line_list_layout, blocks);
  const RecordRun run(4096);
  const textio::PlainRecordCheck::DigitSums none{18, 6, 0};
  for (auto _ : state) {
    const textio::PlainRecordCheck::Run passed = check.pass_plain_run(run.list.data(), run.size, 4096, none);
    benchmark::DoNotOptimize(passed);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK_CAPTURE(plain_run, thirty_two_columns, textio::PlainRecordCheck::Blocks::thirty_two);
BENCHMARK_CAPTURE(plain_run, sixty_four_columns, textio::PlainRecordCheck::Blocks::sixty_four);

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
