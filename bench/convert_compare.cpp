// The whole `ewdeck convert` against `wc -l` on the same generated extract,
// in the same run, as processes on one CPU: the extract read from its file,
// its lines read into records, put in wavelength order and written to a new
// list. The extract is the benchmark's realistic one (realistic_extract.h),
// in the short format and in vacuum unless told otherwise. Runs alternate
// between convert and wc, and medians are compared. Prints the ratio, ns per
// line and convert's peak resident memory. With --all-cpus both run on every
// CPU of the affinity mask (convert then reads the records on its workers);
// with --keep the extract stays in its directory, for a profiler.
//
//   convert_compare [--lines N] [--runs R] [--program PATH] [--all-cpus] [--keep]
//                   [--long] [--air]
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_timing.h"
#include "realistic_extract.h"

namespace {

using ewdeck::bench::median;
using ewdeck::bench::run_process;

}  // namespace

int main(int argc, char** argv) {
  long lines = 1'000'000;
  int runs = 7;
  std::string program = EWDECK_PROGRAM;
  bool all_cpus = false;
  bool keep = false;
  bool long_format = false;
  bool air = false;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lines" && i + 1 < argc) {
      lines = std::atol(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (a == "--all-cpus") {
      all_cpus = true;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--long") {
      long_format = true;
    } else if (a == "--air") {
      air = true;
    } else {
      usage = true;
    }
  }
  if (usage || lines < 4 || runs < 1) {
    std::fprintf(stderr,
                 "usage: convert_compare [--lines N] [--runs R] [--program PATH] [--all-cpus] [--keep] [--long] "
                 "[--air]\n");
    return 2;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/ewdeck-convert-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string extract_path = dir + "/extract.txt";
  const std::string list_path = dir + "/lines.dat";
  {
    // Gone before the runs: a child holds its parent's pages until it
    // starts the program, and they would count in its peak memory.
    using ewdeck::tools::ExtractFormat;
    using ewdeck::tools::Medium;
    // The long format writes four lines a transition.
    const auto transitions = static_cast<std::size_t>(long_format ? lines / 4 : lines);
    ewdeck::bench::write_file(extract_path, ewdeck::bench::realistic_extract(
                                                long_format ? ExtractFormat::long_format : ExtractFormat::short_format,
                                                air ? Medium::air : Medium::vacuum, 5, transitions));
  }
  ewdeck::bench::warm(extract_path);
  long extract_lines = 0;
  {
    std::FILE* file = std::fopen(extract_path.c_str(), "r");
    if (file == nullptr) return 1;
    for (int c = 0; (c = std::fgetc(file)) != EOF;) extract_lines += c == '\n' ? 1 : 0;
    std::fclose(file);
  }

  cpu_set_t all{};
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one = ewdeck::bench::first_cpu(all);
  if (all_cpus) one = all;

  std::vector<double> convert_times, wc_times;
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    const ewdeck::bench::Timing wc = run_process({"wc", "-l", extract_path}, "", "", one);
    if (wc.status != 0) return 1;
    wc_times.push_back(wc.seconds);
    unlink(list_path.c_str());  // convert never writes over a list
    const ewdeck::bench::Timing t = run_process({program, "convert", "-o", list_path, extract_path}, "", dir, one);
    if (t.status != 0) {
      std::fprintf(stderr, "convert ended with status %d\n", t.status);
      return 1;
    }
    convert_times.push_back(t.seconds);
    peak = std::max(peak, t.peak_kib);
  }
  const double t = median(convert_times);
  const double wc = median(wc_times);
  std::printf("%10s  %10s  %10s  %12s  %10s  %12s\n", "lines", "convert ms", "wc -l ms", "convert / wc", "ns/line",
              "peak RSS MiB");
  std::printf("%10ld  %10.1f  %10.1f  %12.2f  %10.1f  %12.1f\n", extract_lines, t * 1e3, wc * 1e3, t / wc,
              t * 1e9 / static_cast<double>(extract_lines), static_cast<double>(peak) / 1024.0);
  std::printf("(%s format, %s, a realistic mix of species)\n", long_format ? "long" : "short", air ? "air" : "vacuum");
  if (all_cpus) {
    std::printf("(medians of %d alternating runs on all %d CPUs of the affinity mask)\n", runs, CPU_COUNT(&all));
  } else {
    std::printf("(medians of %d alternating runs on one CPU)\n", runs);
  }
  if (keep) {
    std::printf("kept: %s\n", extract_path.c_str());
    return 0;
  }
  unlink(list_path.c_str());
  unlink(extract_path.c_str());
  rmdir(dir.c_str());
  return 0;
}
