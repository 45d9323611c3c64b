// A deterministic synthetic line list in the 166-column record layout, with
// values of the kind real lists hold: wavelengths in nm across the optical in
// ascending order, species codes of common elements and their first ions,
// log gf, level energies in cm-1 with their J values and labels, damping
// constants, isotope data and alpha. The last record is the only one of its
// species, so a search for it reads the whole list: the worst case of a run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/line_list_record.h"

namespace ewdeck::bench {

// The measured line that only the last record matches.
struct TargetLine {
  const char* wavelength = "612.3456";
  const char* tolerance = "0.0005";
  const char* equivalent_width = "4.2";
  const char* code = "92.02";
};

class SyntheticLineList {
 public:
  explicit SyntheticLineList(std::uint64_t seed = 1) : state_(seed) {}

  // Record `index` of `count` (no line feed), 166 columns.
  std::string record(std::int64_t index, std::int64_t count) {
    static constexpr std::array<double, 16> codes = {26.00, 26.01, 22.00, 22.01, 24.00, 24.01, 28.00, 20.00,
                                                     20.01, 14.00, 14.01, 12.00, 11.00, 6.00,  8.00,  56.01};
    static constexpr std::array<const char*, 8> labels = {"a5D", "z7P", "b3F", "y5D", "a3P", "z5F", "c3G", "e7D"};
    const bool target = index + 1 == count;
    test_support::LineListEntry entry;
    entry.wl = target ? 612.3456 : 300.0 + 700.0 * static_cast<double>(index) / static_cast<double>(count);
    entry.gflog = uniform(-5.0, 1.0);
    entry.code = target ? 92.02 : codes[next() % codes.size()];
    entry.e = uniform(0.0, 60000.0);
    entry.ep = entry.e + uniform(10000.0, 30000.0);
    entry.xj = 0.5 * static_cast<double>(next() % 20);
    entry.xjp = 0.5 * static_cast<double>(next() % 20);
    // The draws below come in the order the list was first made in, so that
    // it stays the list the benchmarks' figures were measured on.
    entry.alpha = uniform(0.2, 0.3);
    entry.landeg = static_cast<int>(next() % 3000);
    entry.lande = static_cast<int>(next() % 3000);
    entry.x1 = -uniform(0.0, 2.0);
    entry.iso1 = static_cast<int>(next() % 3) * 54;
    entry.gammaw = uniform(-8.0, -6.5);
    entry.gammas = uniform(-7.0, -4.0);
    entry.gammar = uniform(6.0, 9.0);
    entry.labelp = labels[next() % labels.size()];
    entry.label = labels[next() % labels.size()];
    entry.ref = "K07";
    return test_support::line_list_record(entry);
  }

  // Writes `count` records, each with its line feed; false if the file refuses.
  bool write(std::FILE* file, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string r = record(i, count);
      if (std::fputs(r.c_str(), file) < 0 || std::fputc('\n', file) < 0) return false;
    }
    return true;
  }

 private:
  // splitmix64: the same list on every machine and every run.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform(double low, double high) { return low + (high - low) * static_cast<double>(next() >> 11) * 0x1p-53; }

  std::uint64_t state_;
};

}  // namespace ewdeck::bench
