// What reading the line list costs: the raw read of the file, the same file
// cut into records, and the records decoded field by field. The search can
// never be cheaper than the first; the gaps show what the record layer adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/field_list.h"
#include "textio/fixed_text.h"
#include "textio/input_editing.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace {

using namespace ewdeck::textio;

// Must agree column for column with the fprintf format in LineListFile and, in order and type,
// with the 25 targets in BM_ReadAndDecodeRecords.
constexpr auto& line_list_record = field_list<
    "F11.4,F7.3,F6.2,F12.3,F5.1,1X,A10,F12.3,F5.1,1X,A10,F6.2,F6.2,F6.2,A4,I2,I2,I3,F6.3,I3,F6.3,"
    "A10,A10,2I5,I6,F6.3">;

// At 166 columns and a line feed each, these records make a file of 33,400,000 bytes.
constexpr int record_count = 200'000;

// A made-up line list in the record layout, written once per process.
class LineListFile {
 public:
  LineListFile() {
    // A writable array, not a pointer to a literal, because mkdtemp puts the generated name in
    // place of the X's.
    char dir_template[] = "/tmp/ewdeck-bench-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) std::abort();
    directory_ = dir;
    path_ = directory_ + "/fort.10";
    std::FILE* file = std::fopen(path_.c_str(), "w");
    if (file == nullptr) std::abort();
    for (int i = 0; i < record_count; ++i) {
      // Wavelengths rise from 300.0000 to 1039.9963, so the list is in ascending order and even
      // the last value fits its 11 columns.
      const double wl = 300.0 + 0.0037 * i;
      std::fprintf(file,
                   "%11.4f%7.3f%6.2f%12.3f%5.1f %-10s%12.3f%5.1f %-10s%6.2f%6.2f%6.2f%-4s%2d%2d%3d%6.3f%3d%6.3f"
                   "%-10s%-10s%5d%5d%6d%6.3f\n",
                   wl, -1.234, 26.00 + (i % 3) * 0.01, 12345.678, 2.5, "a5D", 34567.891, 3.5, "z5F", 8.12, -6.05, -7.61,
                   "K88", 0, 0, 56, -0.057, 0, 0.0, "", "", 1234, 567, -12, 0.242);
    }
    std::fclose(file);
    // The size is taken after the writer is closed, when its buffered output has reached the file.
    // It is the base of the bytes-per-second figures of every benchmark here.
    std::FILE* probe = std::fopen(path_.c_str(), "r");
    std::fseek(probe, 0, SEEK_END);
    bytes_ = std::ftell(probe);
    std::fclose(probe);
  }
  ~LineListFile() {
    // The file goes first, since rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  const std::string& path() const { return path_; }
  long bytes() const { return bytes_; }

 private:
  std::string directory_;
  std::string path_;
  long bytes_ = 0;
};

const LineListFile& line_list() {
  // Built on the first call and shared by the benchmarks after it, so the list is written once;
  // the destructor removes it when the program exits normally.
  static const LineListFile file;
  return file;
}

void open_line_list(Units& units) {
  // The request below carries no file name, so FORT10 has to be set before the unit is opened.
  setenv("FORT10", line_list().path().c_str(), 1);
  units.open_unit(OpenRequest{10, std::nullopt, FileStatus::old_file, true, true, 160});
}

void BM_RawRead(benchmark::State& state) {
  std::vector<char> block(std::size_t{1} << 20);
  for (auto _ : state) {
    // Opened anew in each iteration, so every pass starts at the first byte; opening and closing
    // are part of the measured time.
    const int fd = open(line_list().path().c_str(), O_RDONLY);
    std::size_t line_feeds = 0;
    ssize_t n = 0;
    // Blocks may cut a record in two. That does no harm, as only line feeds are counted and each
    // lies in exactly one block.
    while ((n = read(fd, block.data(), block.size())) > 0) {
      const char* at = block.data();
      const char* const end = block.data() + n;
      // Stepping past each line feed keeps it from being found again. When it was the block's last
      // byte, the remaining length is 0 and memchr returns null, which ends the loop.
      while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++line_feeds;
        ++at;
      }
    }
    close(fd);
    benchmark::DoNotOptimize(line_feeds);
  }
  state.SetBytesProcessed(state.iterations() * line_list().bytes());
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_FetchRecords(benchmark::State& state) {
  Units units;
  // The unit is opened once, outside the timing, and reused by all iterations.
  open_line_list(units);
  for (auto _ : state) {
    std::size_t records = 0;
    while (units.fetch_record(10)) ++records;
    // Without the rewind, the next iteration would start at the end of the file and count no
    // records.
    units.rewind_unit(10);
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(state.iterations() * line_list().bytes());
}
BENCHMARK(BM_FetchRecords)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecodeRecords(benchmark::State& state) {
  Units units;
  open_line_list(units);
  float WL = 0, GFLOG = 0, CODE = 0, E = 0, XJ = 0, EP = 0, XJP = 0, GAMMAR = 0, GAMMAS = 0, GAMMAW = 0, X1 = 0, X2 = 0,
        ALPHA = 0;
  std::int32_t NBLO = 0, NBUP = 0, ISO1 = 0, ISO2 = 0, LANDE = 0, LANDEG = 0, ISOSHIFT = 0;
  FixedText<10> LABEL, LABELP, OTHER1, OTHER2;
  FixedText<4> REF;
  // These point at the locals above, which every record overwrites. The order follows the record's
  // fields, with LABEL and LABELP each after the two numbers that precede them in the layout.
  const std::array<InTarget, 25> targets{
      &WL,     &GFLOG,        &CODE,         &E,         &XJ,     LABEL.span(), &EP,   &XJP, LABELP.span(),
      &GAMMAR, &GAMMAS,       &GAMMAW,       REF.span(), &NBLO,   &NBUP,        &ISO1, &X1,  &ISO2,
      &X2,     OTHER1.span(), OTHER2.span(), &LANDE,     &LANDEG, &ISOSHIFT,    &ALPHA};
  for (auto _ : state) {
    // The count runs until an outcome other than done; AtEndOfFile::report makes the end of the
    // file such an outcome.
    std::size_t records = 0;
    while (read_record(units, 10, line_list_record, targets, AtEndOfFile::report) == ReadOutcome::done) ++records;
    units.rewind_unit(10);
    benchmark::DoNotOptimize(records);
    benchmark::DoNotOptimize(WL);
  }
  state.SetBytesProcessed(state.iterations() * line_list().bytes());
}
BENCHMARK(BM_ReadAndDecodeRecords)->Unit(benchmark::kMillisecond);

// A whole search pass for a line the list does not hold: every record is
// read, decoded and tested, as in the worst case of a run.
void BM_SearchWithoutMatch(benchmark::State& state) {
  Units units;
  open_line_list(units);
  ewdeck::deck::RunState s;
  // Bound to s, so s must outlive it, and the search has to be given this same state.
  const ewdeck::deck::RecordTargets targets(s);
  // The list starts at 300, far outside 100 ± 0.001, so no record can match on wavelength,
  // although every third one carries the code 26.00 asked for below.
  s.WLOBS = 100.0F;
  s.WLTOL = 0.001F;
  s.CODE1 = 26.0F;
  // Argument: the scan's threads (0: one per CPU this process may use).
  ScanOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  // Zero takes the size threshold out of the way, so the thread count above decides how the scan
  // runs, not the length of the list.
  options.parallel_bytes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ewdeck::deck::search_line_list(units, s, targets, options));
    units.rewind_unit(10);
  }
  state.SetBytesProcessed(state.iterations() * line_list().bytes());
  // An item is one record of the list, so the item rate reads as records per second.
  state.SetItemsProcessed(state.iterations() * record_count);
}
BENCHMARK(BM_SearchWithoutMatch)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(0);

}  // namespace
