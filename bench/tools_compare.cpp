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
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_timing.h"
#include "synthetic_line_list.h"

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
    } else {
      std::fprintf(stderr, "usage: tools_compare [--records N] [--runs R] [--program PATH] [--all-cpus] [--keep]\n");
      return 2;
    }
  }
  if (records < 2 || runs < 1) return 2;

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/ewdeck-tools-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string list_path = dir + "/lines.dat";
  const std::string table_path = dir + "/night.txt";

  ewdeck::bench::SyntheticLineList generator;
  std::FILE* list = std::fopen(list_path.c_str(), "w");
  if (list == nullptr || !generator.write(list, records) || std::fclose(list) != 0) return 1;
  // Forty lines taken from the list itself, and the target line.
  const ewdeck::bench::TargetLine target;
  std::string table = "# wavelength tolerance ew code\n";
  ewdeck::bench::SyntheticLineList again;
  for (long i = 0; i < records - 1; ++i) {
    const std::string record = again.record(i, records);
    if (i % (records / 40 + 1) == 0) {
      table += record.substr(0, 11) + " 0.0005 10 " + record.substr(18, 6) + "\n";
    }
  }
  table += std::string(target.wavelength) + " " + target.tolerance + " " + target.equivalent_width + " " + target.code +
           "\n";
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
