#include "tools/table/answer_script.h"

#include "textio/exit_status.h"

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
  explicit Script(std::span<const char> left_out) : left_out_(left_out) {}

  void add(std::string_view answer) { answers_.emplace_back(answer); }

  // The section's lines, then no to LINE, which leads to the next question by
  // the section just entered.
  void rows(const TableSection& section) {
    for (const MeasuredLine& row : section.rows) {
      const std::size_t index = next_row_++;
      if (index < left_out_.size() && left_out_[index] != 0) continue;
      add(yes);
      add(row.columns[0]);
      add(row.columns[1]);
      add(row.columns[2]);
      add(row.columns[3]);
    }
    add(no);
  }

  std::vector<std::string> take() { return std::move(answers_); }

 private:
  std::span<const char> left_out_;
  std::size_t next_row_ = 0;
  std::vector<std::string> answers_;
};

}  // namespace

std::vector<std::string> answer_script(const LineTable& table, std::span<const char> left_out) {
  Script script(left_out);
  script.add(table.star.value_or(""));

  auto section = table.sections.begin();
  const auto end = table.sections.end();
  const auto next_is = [&](SectionKind kind) { return section != end && section->kind == kind; };

  if (next_is(SectionKind::vtur)) {
    script.add(yes);
    script.add(std::to_string(section->values.size()));
    script.add(joined(section->values));
    script.add(no);  // no earlier journal to replay: the table holds every line
    script.rows(*section++);
  } else {
    script.add(no);
  }

  if (next_is(SectionKind::prof)) {
    script.add(yes);
    script.rows(*section++);
  } else {
    script.add(no);
  }

  // A no to LINE after an AVER section asks AVER again.
  while (next_is(SectionKind::aver)) {
    script.add(yes);
    script.rows(*section++);
  }
  script.add(no);

  if (next_is(SectionKind::curv)) {
    script.add(yes);
    script.add(joined(section->values));
    script.rows(*section++);
  } else {
    script.add(no);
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

int print_answers(textio::Units& units, std::string_view table_file, std::ostream& out, std::ostream& err) {
  const LineTable table = read_line_table(units, table_file, TableUse::build);
  err << table_warning_lines(table);
  if (!table.errors.empty()) {
    err << table_error_lines(table);
    return textio::exit_code(textio::ExitStatus::table_error);
  }
  for (const std::string& answer : answer_script(table)) out << answer << '\n';
  return textio::exit_code(textio::ExitStatus::success);
}

}  // namespace ewdeck::tools
