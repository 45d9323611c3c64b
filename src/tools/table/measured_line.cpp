#include "tools/table/measured_line.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "textio/console_answers.h"

namespace ewdeck::tools {

namespace {

// What makes a text more than one number's answer: a blank, a separator, the
// keep mark or a repeat count. Tested one character at a time, as a row's
// cells are short and a search of the set for each character costs more.
constexpr bool separates(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '/' || c == '*';
}

// `text` read alone as the answer to one question into a variable of type T.
template <typename T>
std::optional<T> one_answer(std::string_view text) {
  if (text.empty() || std::ranges::any_of(text, separates)) return std::nullopt;
  // The text is then the read's one token, and its conversion the whole read.
  T value{};
  if (textio::convert_free_form_value(text, &value) != textio::FreeFormStatus::ok) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> answer_value(std::string_view text) { return one_answer<float>(text); }

std::optional<std::int32_t> answer_integer(std::string_view text) { return one_answer<std::int32_t>(text); }

std::vector<std::optional<float>> scripted_readings(std::span<const std::string> lines,
                                                    std::span<const MeasuredLine* const> rows,
                                                    std::span<const char> left_out) {
  std::vector<std::optional<float>> readings(lines.size());
  std::size_t row = 0;
  std::size_t column = 0;
  const auto skip_left_out = [&] {
    while (row < rows.size() && row < left_out.size() && left_out[row] != 0) ++row;
  };
  skip_left_out();
  for (std::size_t i = 0; i < lines.size() && row < rows.size(); ++i) {
    const MeasuredLine& next = *rows[row];
    if (lines[i] != next.columns[column]) continue;
    const float values[] = {next.WLOBS, next.WLTOL, next.EW, next.CODE1};
    readings[i] = values[column];
    if (++column == std::size(values)) {
      column = 0;
      ++row;
      skip_left_out();
    }
  }
  return readings;
}

double wavelength_distance(float WL, const MeasuredLine& row) noexcept {
  return std::fabs(static_cast<double>(WL) - static_cast<double>(row.WLOBS));
}

}  // namespace ewdeck::tools
