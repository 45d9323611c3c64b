#include "tools/measured_table.h"

#include <array>
#include <string>

#include "textio/console_answers.h"
#include "tools/field_diagnosis.h"
#include "tools/shown_text.h"
#include "tools/line_table.h"

namespace ewdeck::tools {

namespace {

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

constexpr std::array<std::string_view, 4> column_names = {"wavelength", "tolerance", "equivalent width",
                                                          "species code"};

}  // namespace

std::optional<float> answer_value(std::string_view text) {
  if (text.empty() || text.find_first_of(" \t\r,/*") != std::string_view::npos) return std::nullopt;
  bool given = false;
  const textio::AnswerLines one_line = [&]() -> std::optional<std::string_view> {
    if (given) return std::nullopt;
    given = true;
    return text;
  };
  float value = 0.0F;
  const textio::AnswerTarget target = &value;
  if (textio::parse_free_form(one_line, std::span<const textio::AnswerTarget>(&target, 1)) !=
      textio::FreeFormStatus::ok) {
    return std::nullopt;
  }
  return value;
}

ParsedRow parse_measured_row(std::string_view text) {
  if (const std::size_t comment = text.find('#'); comment != std::string_view::npos) text = text.substr(0, comment);
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  if (words.empty()) return {};
  if (words.size() != column_names.size()) {
    return {std::nullopt, counted(words.size(), "column", "columns") +
                              " where 4 belong: wavelength, tolerance, equivalent width, species code"};
  }
  MeasuredLine line;
  float* const values[] = {&line.WLOBS, &line.WLTOL, &line.EW, &line.CODE1};
  for (std::size_t column = 0; column < words.size(); ++column) {
    const std::optional<float> value = answer_value(words[column]);
    if (!value) {
      return {std::nullopt, "the " + std::string(column_names[column]) + ' ' + shown_text(words[column]) +
                                " is not a number a session would read"};
    }
    *values[column] = *value;
    line.columns[column] = std::string(words[column]);
  }
  return {line, std::nullopt};
}

MeasuredTable read_measured_table(textio::Units& units, std::string_view file) {
  const LineTable read = read_line_table(units, file, TableUse::dry_run);
  MeasuredTable table;
  table.path = read.path;
  table.lines = table_rows(read);
  for (const TableError& error : read.errors) table.malformed.push_back(MalformedRow{error.line, error.message});
  return table;
}

}  // namespace ewdeck::tools
