// Line lists in the 166-column record layout shaped like the lists a night's
// measurements are searched in: wavelengths from 300 to 2000 nm in ascending
// order, denser in the blue; a species mix led by Fe I (about 30 %) and Fe II
// (about 12 %), then Ti, Cr, Ni, Co, V, Mn, Ca, Si, Mg, ... and a tail of rare
// species, neutral atoms, first and second ions in the shares such lists
// have; term labels, damping constants (now and then missing, written as
// zero), references and Lande factors of the kind they carry.
//
// A shape says which measured line a run looks for and where its only match
// stands: an Fe II line at the last record, a species no other record has at
// the last record, an Fe I line half way down, or the Fe II line with a table
// of 300 lines of common species spread over the list. Every record is a pure
// function of its place in wavelength order, so a shuffled list is the same
// records in another order (the measured line's record kept where it was).
// The list the benchmarks were first measured on, a near-uniform mix whose
// last record is the only one of its species, stays available as a shape.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/line_list_record.h"
#include "synthetic_line_list.h"

namespace ewdeck::bench {

enum class ListShape { fe2_last, unshared, fe1_middle, rows300, first_list };
enum class ListOrder { sorted, shuffled };

struct ShapeName {
  std::string_view name;
  ListShape shape;
};
inline constexpr std::array<ShapeName, 5> shape_names = {{{"fe2-last", ListShape::fe2_last},
                                                          {"unshared", ListShape::unshared},
                                                          {"fe1-middle", ListShape::fe1_middle},
                                                          {"rows300", ListShape::rows300},
                                                          {"first-list", ListShape::first_list}}};
inline constexpr std::string_view shape_usage = "fe2-last|unshared|fe1-middle|rows300|first-list";
inline constexpr std::string_view order_usage = "sorted|shuffled";

inline std::optional<ListShape> parse_shape(std::string_view text) {
  for (const ShapeName& s : shape_names) {
    if (s.name == text) return s.shape;
  }
  return std::nullopt;
}
inline std::string_view shape_name(ListShape shape) {
  for (const ShapeName& s : shape_names) {
    if (s.shape == shape) return s.name;
  }
  return "?";
}
inline std::optional<ListOrder> parse_order(std::string_view text) {
  if (text == "sorted") return ListOrder::sorted;
  if (text == "shuffled") return ListOrder::shuffled;
  return std::nullopt;
}
inline std::string_view order_name(ListOrder order) { return order == ListOrder::sorted ? "sorted" : "shuffled"; }

// Takes argv[i] and its value when it is --shape or --order, into `shape`
// and `order`; a value that names neither sets `usage`. Returns whether it
// took them, so that a benchmark's option loop reads the two in one branch.
inline bool take_list_option(int argc, char** argv, int& i, ListShape& shape, ListOrder& order, bool& usage) {
  const std::string_view option = argv[i];
  if ((option != "--shape" && option != "--order") || i + 1 >= argc) return false;
  const std::string_view value = argv[++i];
  if (option == "--shape") {
    const std::optional<ListShape> named = parse_shape(value);
    usage = usage || !named;
    if (named) shape = *named;
  } else {
    const std::optional<ListOrder> named = parse_order(value);
    usage = usage || !named;
    if (named) order = *named;
  }
  return true;
}

// One line of a table or of a session: the texts a user types.
struct MeasuredLine {
  std::string wavelength;
  std::string tolerance = "0.0005";
  std::string equivalent_width = "4.2";
  std::string code;
};

// A species and its share of the list, in parts per 100,000 (the shares add up to it).
struct Species {
  double code;
  int share;
  bool common;  // offered as a table's row
};

// Fe I and Fe II first, the iron-peak and alpha elements next, then the rare
// earths and the light elements; neutral ~62 %, first ions ~35 %, second ~3 %.
inline constexpr std::array<Species, 60> species_mix = {{
    {26.00, 30000, true}, {26.01, 12000, true}, {22.00, 5500, true},  {22.01, 3400, true}, {24.00, 4500, true},
    {24.01, 2000, true},  {28.00, 4000, true},  {28.01, 1300, false}, {27.00, 3600, true}, {27.01, 1000, false},
    {23.00, 3500, true},  {23.01, 1300, false}, {25.00, 2700, true},  {25.01, 500, false}, {20.00, 1500, true},
    {20.01, 600, true},   {14.00, 1500, true},  {14.01, 500, false},  {12.00, 800, true},  {12.01, 300, false},
    {21.00, 800, false},  {21.01, 1200, true},  {26.02, 1600, false}, {22.02, 350, false}, {24.02, 450, false},
    {28.02, 200, false},  {27.02, 150, false},  {25.02, 150, false},  {23.02, 100, false}, {58.01, 2000, false},
    {60.01, 1600, false}, {62.01, 1000, false}, {57.01, 500, false},  {59.01, 400, false}, {64.01, 800, false},
    {66.01, 800, false},  {68.01, 600, false},  {40.01, 1000, false}, {39.01, 800, false}, {40.00, 400, false},
    {42.00, 300, false},  {44.00, 300, false},  {41.01, 400, false},  {72.01, 400, false}, {56.01, 100, false},
    {38.01, 100, false},  {63.01, 100, false},  {70.01, 100, false},  {11.00, 300, true},  {13.00, 300, false},
    {6.00, 650, false},   {7.00, 300, false},   {8.00, 200, false},   {16.00, 300, false}, {19.00, 100, false},
    {29.00, 300, false},  {30.00, 100, false},  {6.01, 100, false},   {8.01, 100, false},  {20.02, 50, false},
}};

class RealisticLineList {
 public:
  static constexpr double unshared_code = 92.02;  // no record of the list has it
  static constexpr int tolerance_units = 5;       // 0.0005 nm in the 4th decimal

  RealisticLineList(std::int64_t count, ListShape shape, ListOrder order, std::uint64_t seed = 1)
      : count_(count), shape_(shape), order_(order), seed_(seed) {
    int total = 0;
    for (const Species& s : species_mix) {
      total += s.share;
      cumulative_.push_back(total);
    }
    target_index_ = shape == ListShape::fe1_middle ? count / 2 : count - 1;
    if (shape == ListShape::first_list) return;
    target_code_ = shape == ListShape::fe1_middle ? 26.00 : shape == ListShape::unshared ? unshared_code : 26.01;
    target_units_ = units(target_index_);
    if (order == ListOrder::shuffled) {
      // Fisher-Yates over every index but the measured line's.
      order_of_.resize(static_cast<std::size_t>(count));
      for (std::int64_t i = 0; i < count; ++i) order_of_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
      std::uint64_t state = seed ^ 0x5EEDULL;
      for (std::int64_t i = count - 1; i > 0; --i) {
        const std::uint64_t j = mix(state++) % static_cast<std::uint64_t>(i + 1);
        std::swap(order_of_[static_cast<std::size_t>(i)], order_of_[static_cast<std::size_t>(j)]);
      }
      // Put the measured line's record back in its place.
      const auto at = std::find(order_of_.begin(), order_of_.end(), static_cast<std::uint32_t>(target_index_));
      std::swap(*at, order_of_[static_cast<std::size_t>(target_index_)]);
    }
  }

  std::int64_t count() const { return count_; }
  ListShape shape() const { return shape_; }
  ListOrder order() const { return order_; }
  // Where the measured line's only match stands (from 0).
  std::int64_t target_position() const { return target_index_; }

  // The measured line of the shape.
  MeasuredLine target() const {
    if (shape_ == ListShape::first_list) {
      const TargetLine old;
      return {old.wavelength, old.tolerance, old.equivalent_width, old.code};
    }
    return {wavelength_text(target_units_), "0.0005", "4.2", code_text(target_code_)};
  }

  // Writes every record with its line feed; false if the file refuses.
  bool write(std::FILE* file) const {
    if (shape_ == ListShape::first_list) return SyntheticLineList().write(file, count_);
    for (std::int64_t p = 0; p < count_; ++p) {
      const std::string r = record_at(p);
      if (std::fputs(r.c_str(), file) < 0 || std::fputc('\n', file) < 0) return false;
    }
    return true;
  }

  // `rows` lines for a table: rows - 1 lines of records of common species
  // (of the whole list but the measured line's) at even steps through the
  // list, then the measured line.
  std::vector<MeasuredLine> table(std::int64_t rows) const {
    std::vector<MeasuredLine> lines;
    const std::int64_t step = (count_ - 1) / std::max<std::int64_t>(rows, 1) + 1;
    if (shape_ == ListShape::first_list) {
      SyntheticLineList again;
      for (std::int64_t i = 0; i + 1 < count_ && static_cast<std::int64_t>(lines.size()) + 1 < rows; ++i) {
        const std::string r = again.record(i, count_);
        if (i % step == step / 2) lines.push_back({trimmed(r.substr(0, 11)), "0.0005", "10", trimmed(r.substr(18, 6))});
      }
    } else {
      for (std::int64_t p = step / 2; p < count_ && static_cast<std::int64_t>(lines.size()) + 1 < rows; p += step) {
        // The first record of a common species from here on.
        for (std::int64_t q = p; q < std::min(count_, p + step); ++q) {
          const std::int64_t i = index_at(q);
          if (i == target_index_) continue;
          const Species& s = species_of(i);
          if (!s.common) continue;
          lines.push_back({wavelength_text(units(i)), "0.0005", "10", code_text(code_of(i))});
          break;
        }
      }
    }
    lines.push_back(target());
    return lines;
  }

  // The record at position `p` of the file (no line feed); not for the first list.
  std::string record_at(std::int64_t p) const { return record_of(index_at(p)); }

 private:
  static std::uint64_t mix(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The k-th draw of record i, in [0, 1).
  double draw(std::int64_t i, int k) const {
    const std::uint64_t key =
        seed_ * std::uint64_t{0x100000001B3} + static_cast<std::uint64_t>(i) * 64 + static_cast<std::uint64_t>(k);
    return static_cast<double>(mix(key) >> 11) * 0x1p-53;
  }
  std::int64_t index_at(std::int64_t p) const {
    return order_of_.empty() ? p : static_cast<std::int64_t>(order_of_[static_cast<std::size_t>(p)]);
  }
  // Wavelength of record i in units of 0.0001 nm: non-decreasing in i,
  // log-uniform from 300 to 2000 nm, so that the blue holds more lines.
  std::int64_t units(std::int64_t i) const {
    const double at = (static_cast<double>(i) + draw(i, 0)) / static_cast<double>(count_);
    return static_cast<std::int64_t>(std::floor(3'000'000.0 * std::exp(std::log(2000.0 / 300.0) * at)));
  }
  const Species& species_of(std::int64_t i) const {
    const int pick = static_cast<int>(draw(i, 1) * cumulative_.back());
    const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), pick);
    return species_mix[static_cast<std::size_t>(at - cumulative_.begin())];
  }
  double code_of(std::int64_t i) const {
    if (i == target_index_) return target_code_;
    const double code = species_of(i).code;
    // Another record of the measured line's species near its wavelength
    // becomes the other iron stage, so that the measured line has one match.
    if (code == target_code_ && std::llabs(units(i) - target_units_) <= tolerance_units + 2) {
      return code == 26.00 ? 26.01 : 26.00;
    }
    return code;
  }
  static std::string wavelength_text(std::int64_t units) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(units / 10000),
                  static_cast<long long>(units % 10000));
    return text;
  }
  static std::string code_text(double code) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", code);
    return text;
  }
  static std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }

  std::string record_of(std::int64_t i) const {
    static constexpr std::array<std::string_view, 16> terms = {"a5D", "a5F", "z7D", "z7F", "z5P", "a3F", "b3F", "y5D",
                                                               "e7D", "z3G", "x5F", "a3P", "c3G", "y3D", "e5D", "w5G"};
    static constexpr std::array<std::string_view, 8> configs = {"3d6 4s2", "3d7 4s", "3d6 4s4p", "3d7 4p",
                                                                "3d5 4s2", "3d6 5s", "4s2",      "3d2 4s2"};
    static constexpr std::array<std::string_view, 6> refs = {"CAL7", "CAL8", "GFA ", "LAB ", "SURV", "VWA "};
    test_support::LineListEntry e;
    e.wl = static_cast<double>(units(i)) / 10000.0;
    e.code = code_of(i);
    e.gflog = -5.0 + 5.5 * draw(i, 2);
    e.e = std::floor(draw(i, 3) * 60'000'000.0) / 1000.0;
    // The upper level: the photon's energy above the lower one, in cm-1.
    e.ep = e.e + std::floor(1.0e10 / (e.wl * 1000.0)) / 1000.0;
    e.xj = 0.5 * std::floor(draw(i, 4) * 12.0);
    e.xjp = e.xj + (std::floor(draw(i, 5) * 3.0) - 1.0);
    if (e.xjp < 0) e.xjp = e.xj + 1.0;
    const auto pick = [&](auto& table, int k) {
      return table[static_cast<std::size_t>(draw(i, k) * static_cast<double>(table.size()))];
    };
    e.label = std::string(pick(configs, 6)).substr(0, 6) + " " + std::string(pick(terms, 7));
    e.labelp = std::string(pick(configs, 8)).substr(0, 6) + " " + std::string(pick(terms, 9));
    // Radiative, Stark and van der Waals damping, each missing in some lines.
    e.gammar = draw(i, 10) < 0.9 ? 7.0 + 2.0 * draw(i, 11) : 0.0;
    e.gammas = draw(i, 12) < 0.8 ? -6.5 + 2.5 * draw(i, 13) : 0.0;
    e.gammaw = draw(i, 14) < 0.85 ? -8.0 + 1.2 * draw(i, 15) : 0.0;
    e.ref = std::string(pick(refs, 16));
    if (e.code == 26.00 && draw(i, 17) < 0.1) {
      e.iso1 = 56;
      e.x1 = -0.057;
    }
    e.landeg = static_cast<int>(draw(i, 18) * 3000.0);
    e.lande = static_cast<int>(draw(i, 19) * 3000.0);
    e.alpha = draw(i, 20) < 0.7 ? 0.2 + 0.1 * draw(i, 21) : 0.0;
    return test_support::line_list_record(e);
  }

  std::int64_t count_;
  ListShape shape_;
  ListOrder order_;
  std::uint64_t seed_;
  std::vector<int> cumulative_;
  std::int64_t target_index_ = 0;
  double target_code_ = -1;
  std::int64_t target_units_ = 0;
  std::vector<std::uint32_t> order_of_;  // position -> index in wavelength order, when shuffled
};

}  // namespace ewdeck::bench
