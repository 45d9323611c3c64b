// A line-database extract as users meet it, written by the tests' extract
// writer: many species, mixed as in a real extract of the optical (neutral
// iron the most common, then the other iron-group atoms, their ions and the
// common molecules; the heavy elements' ions rare), in wavelength order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/extract_writer.h"

namespace ewdeck::bench {

struct Share {
  test_support::ExtractSpecies species;
  double weight;  // lines in a thousand, roughly
};

// 64 species; the weights are rough shares of an optical extract's lines.
constexpr Share species_mix[] = {
    {{"Fe 1", 2600}, 180}, {{"Fe 2", 2601}, 40},   {{"Cr 1", 2400}, 45},  {{"Ti 1", 2200}, 40},   {{"Ni 1", 2800}, 30},
    {{"V 1", 2300}, 35},   {{"Co 1", 2700}, 30},   {{"Mn 1", 2500}, 20},  {{"Ca 1", 2000}, 8},    {{"Sc 1", 2100}, 8},
    {{"Ti 2", 2201}, 15},  {{"Cr 2", 2401}, 12},   {{"Ni 2", 2801}, 6},   {{"V 2", 2301}, 8},     {{"Co 2", 2701}, 5},
    {{"Mn 2", 2501}, 5},   {{"Sc 2", 2101}, 3},    {{"Ca 2", 2001}, 2},   {{"Fe 3", 2602}, 4},    {{"Mg 1", 1200}, 3},
    {{"Si 1", 1400}, 5},   {{"Si 2", 1401}, 1},    {{"Al 1", 1300}, 1},   {{"Na 1", 1100}, 1},    {{"K 1", 1900}, 1},
    {{"C 1", 600}, 2},     {{"N 1", 700}, 1},      {{"O 1", 800}, 1},     {{"S 1", 1600}, 2},     {{"Cu 1", 2900}, 2},
    {{"Zn 1", 3000}, 1},   {{"Y 2", 3901}, 3},     {{"Zr 1", 4000}, 6},   {{"Zr 2", 4001}, 4},    {{"Nb 1", 4100}, 3},
    {{"Mo 1", 4200}, 2},   {{"Ru 1", 4400}, 2},    {{"Ba 2", 5601}, 1},   {{"La 2", 5701}, 5},    {{"Ce 2", 5801}, 15},
    {{"Pr 2", 5901}, 6},   {{"Nd 2", 6001}, 12},   {{"Sm 2", 6201}, 8},   {{"Eu 2", 6301}, 1},    {{"Gd 2", 6401}, 5},
    {{"Dy 2", 6601}, 4},   {{"Er 2", 6801}, 2},    {{"Hf 2", 7201}, 1},   {{"W 1", 7400}, 2},     {{"Os 1", 7600}, 1},
    {{"Ir 1", 7700}, 1},   {{"U 2", 9201}, 2},     {{"Th 2", 9001}, 1},   {{"CN 1", 60700}, 120}, {{"CH 1", 10600}, 30},
    {{"C2 1", 60600}, 60}, {{"OH 1", 10800}, 10},  {{"NH 1", 10700}, 8},  {{"MgH 1", 11200}, 25}, {{"SiH 1", 11400}, 5},
    {{"CO 1", 60800}, 10}, {{"TiO 1", 82200}, 80}, {{"CaH 1", 12000}, 5}, {{"FeH 1", 12600}, 6},
};

// The writer's lines with their species drawn from the mix.
inline std::vector<test_support::SourceLine> mixed_lines(std::uint32_t seed, std::size_t count) {
  std::vector<test_support::SourceLine> lines = test_support::random_source_lines(seed, count);
  std::vector<double> weights;
  for (const Share& share : species_mix) weights.push_back(share.weight);
  std::mt19937 random(seed);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  for (test_support::SourceLine& line : lines) line.species = species_mix[pick(random)].species;
  return lines;
}

// The whole extract, in the given format and medium.
inline std::string realistic_extract(tools::ExtractFormat format, tools::Medium medium, std::uint32_t seed,
                                     std::size_t lines) {
  test_support::ExtractStyle style;
  style.format = format;
  style.medium = medium;
  return test_support::write_extract(mixed_lines(seed, lines), style);
}

}  // namespace ewdeck::bench
