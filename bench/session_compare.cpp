// The whole worst-case session against `wc -l` on the same line list, in the
// same run: five measured lines whose only match is the last record, then the
// end of the line data. Beside it, the reading floor: five passes of
// read_floor, which reads the list with the search's own reader and threads
// and only counts line feeds. Runs alternate between the three, and the
// medians are compared, on one core (all pinned to one CPU) and on every CPU
// this process may use. Prints ns per record read, the marginal ns per record
// from the size before (in a sweep) and the session's peak resident memory.
//
//   session_compare [--records N] [--runs R] [--sweep] [--cpu C] [--program PATH]
//                   [--shape fe2-last|unshared|fe1-middle|rows300|first-list] [--order sorted|shuffled]
//
// --shape and --order choose the list and its measured line
// (realistic_line_list.h); the default is an Fe II line only the last record
// of a list in wavelength order matches.
// --sweep measures 100,000 to 6,400,000 records (doubling) instead of one size.
// --cpu C runs the one-core measurements on CPU C (one of the affinity mask)
// instead of the mask's first, so that they can keep off CPUs others use.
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
using ewdeck::bench::Timing;
using ewdeck::bench::warm;
using ewdeck::bench::write_file;

struct Row {
  long records;
  const char* mode;
  double session, wc, floor;
  long peak_kib;
};

}  // namespace

int main(int argc, char** argv) {
  long records = 1'000'000;
  int runs = 7;
  bool sweep = false;
  int one_cpu = -1;
  std::string program = EWDECK_PROGRAM;
  ewdeck::bench::ListShape shape = ewdeck::bench::ListShape::fe2_last;
  ewdeck::bench::ListOrder order = ewdeck::bench::ListOrder::sorted;
  bool usage = false;
  const std::string floor_program = EWDECK_READ_FLOOR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::atol(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--sweep") {
      sweep = true;
    } else if (a == "--cpu" && i + 1 < argc) {
      one_cpu = std::atoi(argv[++i]);
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (ewdeck::bench::take_list_option(argc, argv, i, shape, order, usage)) {
    } else {
      usage = true;
    }
  }
  if (usage || records < 2 || runs < 1) {
    std::fprintf(stderr,
                 "usage: session_compare [--records N] [--runs R] [--sweep] [--cpu C] [--program PATH] [--shape %s] "
                 "[--order %s]\n",
                 ewdeck::bench::shape_usage.data(), ewdeck::bench::order_usage.data());
    return 2;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/ewdeck-session-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string list_path = dir + "/lines.dat";
  const std::string answers_path = dir + "/answers.txt";
  const std::string run_dir = dir + "/run";
  mkdir(run_dir.c_str(), 0700);
  write_file(run_dir + "/model.dat", "TEFF   5000.  GRAVITY 4.50000 LTE\nREAD DECK6 3 RHOX,T,P,XNE\nBEGIN\n");

  // PROF, five times the shape's measured line, then out through end of data.
  const auto write_answers = [&](const ewdeck::bench::MeasuredLine& target) {
    std::string answers = "BENCH star\n0\n1\n";
    for (int i = 0; i < 5; ++i) {
      answers += "1\n" + target.wavelength + "\n" + target.tolerance + "\n" + target.equivalent_width + "\n" +
                 target.code + "\n";
    }
    answers += "0\n0\n0\n1\nmodel.dat\n";
    write_file(answers_path, answers);
  };

  cpu_set_t all{};
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one = first_cpu(all);
  if (one_cpu >= 0) {
    if (one_cpu >= CPU_SETSIZE || !CPU_ISSET(static_cast<std::size_t>(one_cpu), &all)) {
      std::fprintf(stderr, "session_compare: CPU %d is not in this process's affinity mask\n", one_cpu);
      return 2;
    }
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(one_cpu), &one);
  }

  setenv("FORT10", list_path.c_str(), 1);
  unsetenv("FORT1");
  std::vector<long> sizes;
  if (sweep) {
    for (long n = 100'000; n <= 6'400'000; n *= 2) sizes.push_back(n);
  } else {
    sizes.push_back(records);
  }

  std::vector<Row> rows;
  for (const long n : sizes) {
    {
      // Gone before the runs: a child holds its parent's pages until it
      // starts the program, and they would count in its peak memory.
      const ewdeck::bench::RealisticLineList lines(n, shape, order);
      std::FILE* list = std::fopen(list_path.c_str(), "w");
      if (list == nullptr || !lines.write(list) || std::fclose(list) != 0) return 1;
      write_answers(lines.target());
    }
    warm(list_path);
    struct Mode {
      const char* name;
      const cpu_set_t* cpus;
      const char* floor_threads;  // 0: as many as the search would use
    };
    for (const Mode& mode : {Mode{"one core", &one, "1"}, Mode{"all cores", &all, "0"}}) {
      std::vector<double> session_times, wc_times, floor_times;
      long peak = 0;
      for (int r = 0; r < runs; ++r) {
        double wc = 0;
        for (int pass = 0; pass < 5; ++pass) {
          const Timing t = ewdeck::bench::run_process({"wc", "-l", list_path}, "", "", *mode.cpus);
          if (t.status != 0) return 1;
          wc += t.seconds;
        }
        wc_times.push_back(wc);
        const Timing f = ewdeck::bench::run_process(
            {floor_program, "--passes", "5", "--threads", mode.floor_threads, list_path}, "", "", *mode.cpus);
        if (f.status != 0) return 1;
        floor_times.push_back(f.seconds);
        unlink((run_dir + "/fort.1").c_str());
        unlink((run_dir + "/inplines.dat").c_str());
        const Timing s = ewdeck::bench::run_process({program}, answers_path, run_dir, *mode.cpus);
        if (s.status != 0) {
          std::fprintf(stderr, "the session ended with status %d\n", s.status);
          return 1;
        }
        session_times.push_back(s.seconds);
        peak = std::max(peak, s.peak_kib);
      }
      rows.push_back({n, mode.name, median(session_times), median(wc_times), median(floor_times), peak});
    }
  }

  std::printf("%10s  %-9s  %10s  %12s  %8s  %12s  %15s  %9s  %11s  %8s\n", "records", "cores", "session ms",
              "5 x wc -l ms", "floor ms", "session / wc", "session / floor", "ns/record", "marginal ns", "peak MiB");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The cost of each record added since the size before, measured in the same mode.
    char marginal[32] = "-";
    for (std::size_t j = i; j-- > 0;) {
      if (std::string(rows[j].mode) == row.mode) {
        std::snprintf(
            marginal, sizeof marginal, "%.1f",
            (row.session - rows[j].session) * 1e9 / (5.0 * static_cast<double>(row.records - rows[j].records)));
        break;
      }
    }
    std::printf("%10ld  %-9s  %10.1f  %12.1f  %8.1f  %12.2f  %15.2f  %9.1f  %11s  %8.1f\n", row.records, row.mode,
                row.session * 1e3, row.wc * 1e3, row.floor * 1e3, row.session / row.wc, row.session / row.floor,
                row.session * 1e9 / (5.0 * static_cast<double>(row.records)), marginal,
                static_cast<double>(row.peak_kib) / 1024.0);
  }
  std::printf("(shape %s, %s; medians of %d alternating runs; %u CPUs in this process's affinity mask)\n",
              ewdeck::bench::shape_name(shape).data(), ewdeck::bench::order_name(order).data(), runs,
              static_cast<unsigned>(CPU_COUNT(&all)));

  unlink(list_path.c_str());
  unlink(answers_path.c_str());
  unlink((run_dir + "/fort.1").c_str());
  unlink((run_dir + "/inplines.dat").c_str());
  unlink((run_dir + "/model.dat").c_str());
  rmdir(run_dir.c_str());
  rmdir(dir.c_str());
  return 0;
}
