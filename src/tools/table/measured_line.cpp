#include "tools/table/measured_line.h"

#include <cmath>
#include <span>
#include <string>

#include "textio/console_answers.h"

namespace ewdeck::tools {

namespace {

// `text` read alone as the answer to one question into a variable of type T.
template <typename T>
std::optional<T> one_answer(std::string_view text) {
  if (text.empty() || text.find_first_of(" \t\r,/*") != std::string_view::npos) return std::nullopt;
  bool given = false;
  const textio::AnswerLines one_line = [&]() -> std::optional<std::string_view> {
    if (given) return std::nullopt;
    given = true;
    return text;
  };
  T value{};
  const textio::AnswerTarget target = &value;
  if (textio::parse_free_form(one_line, std::span<const textio::AnswerTarget>(&target, 1)) !=
      textio::FreeFormStatus::ok) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<float> answer_value(std::string_view text) { return one_answer<float>(text); }

std::optional<std::int32_t> answer_integer(std::string_view text) { return one_answer<std::int32_t>(text); }

double wavelength_distance(float WL, const MeasuredLine& row) noexcept {
  return std::fabs(static_cast<double>(WL) - static_cast<double>(row.WLOBS));
}

}  // namespace ewdeck::tools
