// One measured line of a night's table (tools/table/line_table.h): the row's
// four texts as written and the numbers a session reads from them as its
// answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ewdeck::tools {

// One number exactly as a session reads the answer to one question; nothing
// when a session would not take `text` alone as that answer (a word, an empty
// text, or separators, repeat counts and the keep mark '/' that would read
// something else than this one number).
std::optional<float> answer_value(std::string_view text);

// One integer exactly as a session reads the answer to a count question;
// nothing when a session would not take `text` alone as that answer.
std::optional<std::int32_t> answer_integer(std::string_view text);

struct MeasuredLine {
  std::size_t row = 0;  // line of the table, from 1
  float WLOBS = 0.0F;
  float WLTOL = 0.0F;
  float EW = 0.0F;
  float CODE1 = 0.0F;
  std::string columns[4];  // the four texts as a session gets them (in nm and pm)
  std::string written[4];  // the same as the table writes them (in its units)
  bool angstrom = false;   // written in Angstrom and milli-Angstrom (units A mA)
};

// What the lines of an answer script read as, each alone as one real answer,
// where the rows tell it: a row's four values were read from its four
// columns by answer_value, so a line that is the text of the column the
// script gives next reads as that column's value. `rows` in the script's
// order, `left_out[i]` (when given) nonzero for each row the script leaves
// out. None for every other line, and for every line once a row is missed.
std::vector<std::optional<float>> scripted_readings(std::span<const std::string> lines,
                                                    std::span<const MeasuredLine* const> rows,
                                                    std::span<const char> left_out = {});

// How far a record's wavelength lies from a row's, in nanometres.
double wavelength_distance(float WL, const MeasuredLine& row) noexcept;

}  // namespace ewdeck::tools
