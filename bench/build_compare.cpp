// `ewdeck build` of a 300-row table against a one-line session over the same
// line list, in the same run: the session enters the one line that only the
// last record matches (a whole pass over the list, the worst case of a
// search); the build resolves 300 rows spread over the list, the last of
// them that same line, and writes the deck. Runs alternate between the two,
// and the medians are compared, on one core and on every CPU this process may
// use. The build should cost at most twice the session; beside it stands
// `wc -l` over the same list on one core, the cost of reading the list once,
// and the build's peak memory.
//
//   build_compare [--records N] [--rows N] [--runs R] [--program PATH]
//                 [--shape fe2-last|unshared|fe1-middle|rows300|first-list] [--order sorted|shuffled]
//
// --shape and --order choose the list and the session's line
// (realistic_line_list.h); the table's rows are lines of common species.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_timing.h"
#include "realistic_line_list.h"

namespace {

using ewdeck::bench::first_cpu;
using ewdeck::bench::median;
using ewdeck::bench::run_process;
using ewdeck::bench::Timing;
using ewdeck::bench::write_file;

}  // namespace

int main(int argc, char** argv) {
  long records = 1'000'000;
  long rows = 300;
  int runs = 7;
  std::string program = EWDECK_PROGRAM;
  ewdeck::bench::ListShape shape = ewdeck::bench::ListShape::rows300;
  ewdeck::bench::ListOrder order = ewdeck::bench::ListOrder::sorted;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::atol(argv[++i]);
    } else if (a == "--rows" && i + 1 < argc) {
      rows = std::atol(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (ewdeck::bench::take_list_option(argc, argv, i, shape, order, usage)) {
    } else {
      usage = true;
    }
  }
  if (usage || records < 2 || rows < 1 || runs < 1) {
    std::fprintf(stderr,
                 "usage: build_compare [--records N] [--rows N] [--runs R] [--program PATH] [--shape %s] "
                 "[--order %s]\n",
                 ewdeck::bench::shape_usage.data(), ewdeck::bench::order_usage.data());
    return 2;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/ewdeck-build-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string list_path = dir + "/lines.dat";
  const std::string answers_path = dir + "/answers.txt";
  write_file(dir + "/model.dat", "TEFF   5000.  GRAVITY 4.50000 LTE\nREAD DECK6 3 RHOX,T,P,XNE\nBEGIN\n");

  ewdeck::bench::MeasuredLine target;
  std::vector<ewdeck::bench::MeasuredLine> table_lines;
  {
    // Gone before the runs: a child holds its parent's pages until it
    // starts the program, and they would count in its peak memory.
    const ewdeck::bench::RealisticLineList lines(records, shape, order);
    std::FILE* list = std::fopen(list_path.c_str(), "w");
    if (list == nullptr || !lines.write(list) || std::fclose(list) != 0) return 1;
    // The table: rows - 1 lines taken from the list at even steps, then the measured line.
    target = lines.target();
    table_lines = lines.table(rows);
  }
  std::string table = "star BENCH star\nprof\n";
  const long taken = static_cast<long>(table_lines.size()) - 1;
  for (const ewdeck::bench::MeasuredLine& line : table_lines) {
    table += line.wavelength + " " + line.tolerance + " " + line.equivalent_width + " " + line.code + "\n";
  }
  table += "model model.dat\n";
  write_file(dir + "/night.txt", table);
  write_file(answers_path, "BENCH star\n0\n1\n1\n" + target.wavelength + "\n" + target.tolerance + "\n" +
                               target.equivalent_width + "\n" + target.code + "\n0\n0\n0\n1\nmodel.dat\n");
  ewdeck::bench::warm(list_path);

  cpu_set_t all{};
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one = first_cpu(all);
  setenv("FORT10", list_path.c_str(), 1);
  unsetenv("FORT1");

  const auto clean = [&] {
    unlink((dir + "/fort.1").c_str());
    unlink((dir + "/inplines.dat").c_str());
    unlink((dir + "/inplines.dat~").c_str());
  };
  std::printf("%10s  %6s  %-9s  %12s  %10s  %10s  %15s  %10s  %15s\n", "records", "rows", "cores", "session ms",
              "build ms", "wc -l ms", "build / session", "build / wc", "build peak MiB");
  struct Mode {
    const char* name;
    const cpu_set_t* cpus;
  };
  for (const Mode& mode : {Mode{"one core", &one}, Mode{"all cores", &all}}) {
    std::vector<double> session_times, build_times, wc_times;
    long peak_kib = 0;
    for (int r = 0; r < runs; ++r) {
      clean();
      const Timing s = run_process({program}, answers_path, dir, *mode.cpus);
      clean();
      const Timing b = run_process({program, "build", "night.txt"}, "", dir, *mode.cpus);
      if (s.status != 0 || b.status != 0) {
        std::fprintf(stderr, "the session ended with status %d, the build with %d\n", s.status, b.status);
        return 1;
      }
      const Timing wc = run_process({"wc", "-l", list_path}, "", "", one);
      if (wc.status != 0) return 1;
      session_times.push_back(s.seconds);
      build_times.push_back(b.seconds);
      wc_times.push_back(wc.seconds);
      peak_kib = std::max(peak_kib, b.peak_kib);
    }
    const double s = median(session_times);
    const double b = median(build_times);
    const double wc = median(wc_times);
    std::printf("%10ld  %6ld  %-9s  %12.1f  %10.1f  %10.1f  %15.2f  %10.2f  %15.1f\n", records, taken + 1, mode.name,
                s * 1e3, b * 1e3, wc * 1e3, b / s, b / wc, static_cast<double>(peak_kib) / 1024.0);
  }
  std::printf("(shape %s, %s; medians of %d alternating runs; %u CPUs in this process's affinity mask)\n",
              ewdeck::bench::shape_name(shape).data(), ewdeck::bench::order_name(order).data(), runs,
              static_cast<unsigned>(CPU_COUNT(&all)));

  clean();
  for (const char* name : {"/lines.dat", "/answers.txt", "/model.dat", "/night.txt"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
  return 0;
}
