#include "tools/table/answer_script.h"

#include <algorithm>

#include "deck/deck_records.h"
#include "textio/exit_status.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/list_file.h"
#include "tools/table/row_search_report.h"
#include "tools/table/table_pass.h"
#include "tools/table/table_reading.h"

namespace ewdeck::tools {

namespace {

constexpr std::string_view yes = "1";
constexpr std::string_view no = "0";

std::string joined(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values) {
    if (!line.empty()) line += ' ';
    line += value;
  }
  return line;
}

class Script {
 public:
  Script(std::span<const char> left_out, std::optional<std::size_t> ends_at) : left_out_(left_out), ends_at_(ends_at) {}

  void add(std::string_view answer) { answers_.emplace_back(answer); }

  // The section's lines, then no to LINE, which leads to the next question by
  // the section just entered. False when the line data ended in them: the
  // session asks nothing more of the sections.
  bool rows(const TableSection& section) {
    for (const MeasuredLine& row : section.rows) {
      const std::size_t index = next_row_++;
      if (index < left_out_.size() && left_out_[index] != 0) continue;
      add(yes);
      add(row.columns[0]);
      add(row.columns[1]);
      add(row.columns[2]);
      add(row.columns[3]);
      if (index == ends_at_) return false;
    }
    add(no);
    return true;
  }

  std::vector<std::string> take() { return std::move(answers_); }

 private:
  std::span<const char> left_out_;
  std::optional<std::size_t> ends_at_;
  std::size_t next_row_ = 0;
  std::vector<std::string> answers_;
};

// The answers from VTUR to the end of the line data. False when it ended at
// a row not found rather than by the sections' questions.
bool add_sections(Script& script, const LineTable& table) {
  auto section = table.sections.begin();
  const auto end = table.sections.end();
  const auto next_is = [&](SectionKind kind) { return section != end && section->kind == kind; };

  if (next_is(SectionKind::vtur)) {
    script.add(yes);
    script.add(std::to_string(section->values.size()));
    script.add(joined(section->values));
    script.add(no);  // no earlier journal to replay: the table holds every line
    if (!script.rows(*section++)) return false;
  } else {
    script.add(no);
  }

  if (next_is(SectionKind::prof)) {
    script.add(yes);
    if (!script.rows(*section++)) return false;
  } else {
    script.add(no);
  }

  // A no to LINE after an AVER section asks AVER again.
  while (next_is(SectionKind::aver)) {
    script.add(yes);
    if (!script.rows(*section++)) return false;
  }
  script.add(no);

  if (next_is(SectionKind::curv)) {
    script.add(yes);
    script.add(joined(section->values));
    if (!script.rows(*section++)) return false;
  } else {
    script.add(no);
  }
  return true;
}

// What a session fed the script meets, row by row, when the list is read.
struct Plan {
  std::vector<char> left_out;
  std::optional<std::size_t> ends_at;
  bool stopped = false;
};

Plan plan_rows(textio::Units& units, const LineTable& table, const AnswersRequest& request, std::ostream& err) {
  const std::string list = open_line_list(units, request.line_list);
  const std::vector<MeasuredLine> rows = table_rows(table);
  const std::vector<RowOutcome> outcomes = search_table(units, rows);

  Plan plan;
  plan.left_out.assign(rows.size(), 0);
  // Without --skip-missing the session searches no row after the first one not found.
  for (std::size_t i = 0; i < rows.size() && !plan.ends_at; ++i) {
    const std::string place = file_line(table.path, rows[i].row);
    switch (outcomes[i].kind) {
      case RowOutcome::Kind::found:
        break;
      case RowOutcome::Kind::not_found:
        if (request.skip_missing) {
          plan.left_out[i] = 1;
          err << diagnostic(place, Severity::warning, not_found_text(rows[i], list) + "; left out") << '\n';
        } else {
          plan.ends_at = i;
          err << diagnostic(place, Severity::error,
                            not_found_text(rows[i], list) + "; a session's line data ends here, and the script too")
              << '\n';
          if (!table.model) {
            err << diagnostic(place, Severity::error,
                              "the session then asks for the model file, which the table does not name")
                << '\n';
          }
          if (const std::size_t after = rows.size() - i - 1; after != 0) {
            err << table.path << ": " << counted(after, "row", "rows")
                << " after it not scripted (--skip-missing leaves out only the rows not found)\n";
          }
        }
        break;
      case RowOutcome::Kind::stopped:
        plan.stopped = true;
        err << diagnostic(place, Severity::error, stopped_text(outcomes[i], list)) << '\n';
        break;
    }
  }
  return plan;
}

}  // namespace

std::vector<std::string> answer_script(const LineTable& table, std::span<const char> left_out,
                                       std::optional<std::size_t> line_data_ends_at) {
  Script script(left_out, line_data_ends_at);
  script.add(table.star.value_or(""));

  if (!add_sections(script, table)) {
    // The search that found nothing goes straight to the model's name.
    if (table.model) script.add(*table.model);
    return script.take();
  }

  if (table.model) {
    script.add(yes);
    script.add(*table.model);
  } else {
    script.add(no);
    script.add(yes);
  }
  return script.take();
}

int print_answers(textio::Units& units, const AnswersRequest& request, std::ostream& out, std::ostream& err) {
  const std::optional<LineTable> read = read_table(units, request.table, TableUse::build, request.table_options, err);
  if (!read) return textio::exit_code(textio::ExitStatus::table_error);
  const LineTable& table = *read;
  err << table_warning_lines(table);
  if (!table.errors.empty()) {
    err << table_error_lines(table);
    return textio::exit_code(textio::ExitStatus::table_error);
  }

  Plan plan;
  if (request.line_list || request.skip_missing) {
    plan = plan_rows(units, table, request, err);
    // The session would stop there with error 64: no script leads past it.
    if (plan.stopped) units.fail(textio::ErrorNumber::input_conversion, deck::line_list_unit);
  } else if (std::ranges::any_of(table.sections, [](const TableSection& s) { return !s.rows.empty(); })) {
    err << diagnostic(table.path, Severity::warning,
                      "every row scripted without reading the line list: a row the list lacks would end a "
                      "session's line data there and derail the answers after it; give the list (ewdeck answers "
                      "TABLE LIST)")
        << '\n';
  }

  for (const std::string& answer : answer_script(table, plan.left_out, plan.ends_at)) out << answer << '\n';
  return textio::exit_code(plan.ends_at ? textio::ExitStatus::negative_result : textio::ExitStatus::success);
}

}  // namespace ewdeck::tools
