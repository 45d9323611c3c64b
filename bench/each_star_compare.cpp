// `ewdeck build --each-star` of a wide table (many stars, one column of
// equivalent widths each) against a build of one of its stars, over the same
// line list (a real species mix in wavelength order), in the same run: the rows of every star are looked up in one
// pass, so a hundred decks should cost at most twice one deck. Runs
// alternate between the two and the medians are compared, on one core and
// on every CPU this process may use.
//
//   each_star_compare [--records N] [--rows N] [--stars N] [--runs R] [--program PATH]
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

std::string star_name(long i) {
  char name[32];
  std::snprintf(name, sizeof name, "S%03ld", i + 1);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  long records = 1'000'000;
  long rows = 300;
  long stars = 100;
  int runs = 5;
  std::string program = EWDECK_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--records" && i + 1 < argc) {
      records = std::atol(argv[++i]);
    } else if (a == "--rows" && i + 1 < argc) {
      rows = std::atol(argv[++i]);
    } else if (a == "--stars" && i + 1 < argc) {
      stars = std::atol(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: each_star_compare [--records N] [--rows N] [--stars N] [--runs R] [--program PATH]\n");
      return 2;
    }
  }
  if (records < 2 || rows < 1 || stars < 1 || runs < 1) return 2;

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/ewdeck-each-star-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string list_path = dir + "/lines.dat";
  write_file(dir + "/model.dat", "TEFF   5000.  GRAVITY 4.50000 LTE\nREAD DECK6 3 RHOX,T,P,XNE\nBEGIN\n");
  // A list of a real species mix in wavelength order, and rows of common
  // species spread over it, as a night's lines are; every star measured every
  // line, with equivalent widths of its own.
  std::string table = "wl,tol,code";
  for (long s = 0; s < stars; ++s) table.append(",").append(star_name(s));
  table += "\n";
  long taken = 0;
  {
    // Gone before the runs: a child holds its parent's pages until it
    // starts the program, and they would count in its peak memory.
    const ewdeck::bench::RealisticLineList lines(records, ewdeck::bench::ListShape::rows300,
                                                 ewdeck::bench::ListOrder::sorted);
    std::FILE* list = std::fopen(list_path.c_str(), "w");
    if (list == nullptr || !lines.write(list) || std::fclose(list) != 0) return 1;
    for (const ewdeck::bench::MeasuredLine& line : lines.table(rows)) {
      table.append(line.wavelength).append(",").append(line.tolerance).append(",").append(line.code);
      for (long s = 0; s < stars; ++s) table.append(",").append(std::to_string(10 + (s + taken) % 50)).append(".5");
      table += '\n';
      ++taken;
    }
  }
  write_file(dir + "/wide.csv", table);
  ewdeck::bench::warm(list_path);

  cpu_set_t all{};
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one = first_cpu(all);
  setenv("FORT10", list_path.c_str(), 1);
  unsetenv("FORT1");

  const std::vector<std::string> options{"--section", "prof", "--model", "model.dat"};
  std::vector<std::string> single{program, "build", "wide.csv", "--star", star_name(0)};
  std::vector<std::string> each{program, "build", "wide.csv", "--each-star", "decks"};
  single.insert(single.end(), options.begin(), options.end());
  each.insert(each.end(), options.begin(), options.end());

  const auto clean = [&] {
    std::filesystem::remove_all(dir + "/decks");
    for (const char* name : {"/fort.1", "/inplines.dat", "/inplines.dat~"}) unlink((dir + name).c_str());
  };
  std::printf("%10s  %6s  %6s  %-9s  %12s  %14s  %12s  %14s\n", "records", "rows", "stars", "cores", "one star ms",
              "every star ms", "every / one", "every peak MiB");
  struct Mode {
    const char* name;
    const cpu_set_t* cpus;
  };
  for (const Mode& mode : {Mode{"one core", &one}, Mode{"all cores", &all}}) {
    std::vector<double> single_times, each_times;
    long peak_kib = 0;
    for (int r = 0; r < runs; ++r) {
      clean();
      const Timing s = run_process(single, "", dir, *mode.cpus);
      clean();
      const Timing e = run_process(each, "", dir, *mode.cpus);
      if (s.status != 0 || e.status != 0) {
        std::fprintf(stderr, "the one star's build ended with status %d, every star's with %d\n", s.status, e.status);
        return 1;
      }
      single_times.push_back(s.seconds);
      each_times.push_back(e.seconds);
      peak_kib = std::max(peak_kib, e.peak_kib);
    }
    const double s = median(single_times);
    const double e = median(each_times);
    std::printf("%10ld  %6ld  %6ld  %-9s  %12.1f  %14.1f  %12.2f  %14.1f\n", records, taken, stars, mode.name, s * 1e3,
                e * 1e3, e / s, static_cast<double>(peak_kib) / 1024.0);
  }
  std::printf("(medians of %d alternating runs; %u CPUs in this process's affinity mask)\n", runs,
              static_cast<unsigned>(CPU_COUNT(&all)));

  clean();
  if (std::getenv("EACH_STAR_KEEP") != nullptr) {
    std::printf("(the list and the table kept in %s)\n", dir.c_str());
    return 0;
  }
  for (const char* name : {"/lines.dat", "/model.dat", "/wide.csv"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
  return 0;
}
