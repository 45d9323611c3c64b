// The line-list tools against `wc -l` on the same generated list, in the same
// run, as processes on one CPU: `ewdeck check` (every record read with the
// search's rules, plus the duplicate check), `ewdeck find` for the line only
// the last record matches (the worst case of a search), and `ewdeck find
// --table` with a table of lines spread over the list. Runs alternate between
// each tool and wc, and medians are compared. Prints the ratio, ns per record
// and the tool's peak resident memory. With --all-cpus both run on every CPU
// of the affinity mask (the tools then read a large list on threads); with
// --keep the generated list and table stay in their directory, for a profiler.
//
//   tools_compare [--records N] [--runs R] [--program PATH] [--all-cpus] [--keep]
//                 [--shape fe2-last|unshared|fe1-middle|rows300|first-list] [--order sorted|shuffled]
//                 [--rows N]
//
// --shape and --order choose the list and the line `find` looks for
// (realistic_line_list.h); the table holds --rows lines (41, or 300 for the
// shape rows300) of common species spread over the list, the last of them
// that line.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_timing.h"
#include "realistic_line_list.h"

namespace {

using ewdeck::bench::first_cpu;
using ewdeck::bench::median;
using ewdeck::bench::run_process;
using ewdeck::bench::write_file;

}  // namespace

int main(int argc, char** argv) {
  long records = 1'000'000;
  int runs = 7;
  std::string program = EWDECK_PROGRAM;
  bool all_cpus = false;
  bool keep = false;
  long rows = 0;
  ewdeck::bench::ListShape shape = ewdeck::bench::ListShape::fe2_last;
  ewdeck::bench::ListOrder order = ewdeck::bench::ListOrder::sorted;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::atol(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (a == "--all-cpus") {
      all_cpus = true;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--rows" && i + 1 < argc) {
      rows = std::atol(argv[++i]);
      usage = usage || rows < 1;
    } else if (ewdeck::bench::take_list_option(argc, argv, i, shape, order, usage)) {
    } else {
      usage = true;
    }
  }
  if (usage || records < 2 || runs < 1) {
    std::fprintf(stderr,
                 "usage: tools_compare [--records N] [--runs R] [--program PATH] [--all-cpus] [--keep] [--shape %s] "
                 "[--order %s] [--rows N]\n",
                 ewdeck::bench::shape_usage.data(), ewdeck::bench::order_usage.data());
    return 2;
  }
  if (rows == 0) rows = shape == ewdeck::bench::ListShape::rows300 ? 300 : 41;

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/ewdeck-tools-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string list_path = dir + "/lines.dat";
  const std::string table_path = dir + "/night.txt";

  ewdeck::bench::MeasuredLine target;
  std::string table = "# wavelength tolerance ew code\n";
  {
    // Gone before the runs: a child holds its parent's pages until it
    // starts the program, and they would count in its peak memory.
    const ewdeck::bench::RealisticLineList lines(records, shape, order);
    std::FILE* list = std::fopen(list_path.c_str(), "w");
    if (list == nullptr || !lines.write(list) || std::fclose(list) != 0) return 1;
    // Lines taken from the list itself, and the measured line.
    target = lines.target();
    for (const ewdeck::bench::MeasuredLine& line : lines.table(rows)) {
      table += line.wavelength + " " + line.tolerance + " " + line.equivalent_width + " " + line.code + "\n";
    }
  }
  write_file(table_path, table);
  ewdeck::bench::warm(list_path);

  cpu_set_t all{};
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one = first_cpu(all);
  if (all_cpus) one = all;

  struct Tool {
    const char* name;
    std::vector<std::string> argv;
    int status;
  };
  const Tool tools[] = {
      {"check", {program, "check", list_path}, 0},
      {"find", {program, "find", target.wavelength, target.tolerance, target.code, list_path}, 0},
      {"find --table", {program, "find", "--table", table_path, list_path}, 0},
  };
  std::printf("%10s  %-13s  %10s  %10s  %10s  %10s  %12s\n", "records", "tool", "tool ms", "wc -l ms", "tool / wc",
              "ns/record", "peak RSS MiB");
  for (const Tool& tool : tools) {
    std::vector<double> tool_times, wc_times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
      const ewdeck::bench::Timing wc = run_process({"wc", "-l", list_path}, "", "", one);
      if (wc.status != 0) return 1;
      wc_times.push_back(wc.seconds);
      const ewdeck::bench::Timing t = run_process(tool.argv, "", dir, one);
      if (t.status != tool.status) {
        std::fprintf(stderr, "%s ended with status %d\n", tool.name, t.status);
        return 1;
      }
      tool_times.push_back(t.seconds);
      peak = std::max(peak, t.peak_kib);
    }
    const double t = median(tool_times);
    const double wc = median(wc_times);
    std::printf("%10ld  %-13s  %10.1f  %10.1f  %10.2f  %10.1f  %12.1f\n", records, tool.name, t * 1e3, wc * 1e3, t / wc,
                t * 1e9 / static_cast<double>(records), static_cast<double>(peak) / 1024.0);
  }
  std::printf("(shape %s, %s, a table of %ld lines)\n", ewdeck::bench::shape_name(shape).data(),
              ewdeck::bench::order_name(order).data(), rows);
  if (all_cpus) {
    std::printf("(medians of %d alternating runs on all %d CPUs of the affinity mask)\n", runs, CPU_COUNT(&all));
  } else {
    std::printf("(medians of %d alternating runs on one CPU)\n", runs);
  }
  if (keep) {
    std::printf("kept: %s and %s\n", list_path.c_str(), table_path.c_str());
    return 0;
  }

  unlink(list_path.c_str());
  unlink(table_path.c_str());
  rmdir(dir.c_str());
  return 0;
}
