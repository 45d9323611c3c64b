/*
 * Gives the dry run its values by way of the session's own readers: a single text goes through the
 * free-form answer parser, and a whole table through the line table reader, whose rows and errors
 * are then copied into a MeasuredTable.
 */
#include "tools/measured_table.h"

#include <span>
#include <string>

#include "textio/console_answers.h"
#include "tools/line_table.h"

namespace ewdeck::tools {

std::optional<float> answer_value(std::string_view text) {
  if (text.empty() || text.find_first_of(" \t\r,/*") != std::string_view::npos) return std::nullopt;
  bool given = false;
  const textio::AnswerLines one_line = [&]() -> std::optional<std::string_view> {
    // The text is handed over once; a further request gets no line, so the same text cannot be
    // read twice.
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

MeasuredTable read_measured_table(textio::Units& units, std::string_view file) {
  const LineTable read = read_line_table(units, file, TableUse::dry_run);
  MeasuredTable table;
  table.path = read.path;
  table.lines = table_rows(read);
  // An error does not discard the table: good rows and malformed ones are returned side by side.
  for (const TableError& error : read.errors) table.malformed.push_back(MalformedRow{error.line, error.message});
  return table;
}

}  // namespace ewdeck::tools
