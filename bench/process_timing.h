// Timing whole programs as processes: one run with its input, output and CPUs
// fixed, its wall time and peak memory; the median of several; the files and
// the CPU such a run is given.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ewdeck::bench {

struct Timing {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// Runs argv with standard input from `input` (or /dev/null) and its output to
// /dev/null, in `directory` (or here), on `cpus`.
inline Timing run_process(const std::vector<std::string>& argv, const std::string& input, const std::string& directory,
                          const cpu_set_t& cpus) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    sched_setaffinity(0, sizeof cpus, &cpus);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Writes `content` to `path`, or ends the benchmark saying why.
inline void write_file(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr || std::fputs(content.c_str(), file) < 0 || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The first CPU of a set, alone: where a one-core run is pinned.
inline cpu_set_t first_cpu(const cpu_set_t& cpus) {
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &cpus)) {
      CPU_SET(c, &one);
      break;
    }
  }
  return one;
}

// Reads a file once, so that every run finds it in the page cache.
inline void warm(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> block(1 << 20);
  while (read(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

}  // namespace ewdeck::bench
