// The table of measured lines: any text, read for a build and for a dry run.
//
// Properties:
//  - a table the build accepts has a star, its sections in the session's
//    order (vtur, prof, any number of aver, curv), 1 to 3 velocities and a
//    3-value grid;
//  - every row holds texts that a session reads as exactly the row's values;
//  - the answer script has one line per answer the question cycle asks, none
//    with a line feed in it;
//  - the dry run takes at least the rows the build takes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "tools/table/answer_script.h"
#include "tools/table/line_table.h"

namespace {

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ewdeck::tools;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LineTable dry = parse_line_table(text, "t", TableUse::dry_run);
  const LineTable table = parse_line_table(text, "t", TableUse::build);
  if (!table.errors.empty()) return 0;

  FUZZ_CHECK(table.star.has_value());
  std::size_t expected = 1;  // the star
  std::size_t rows = 0;
  SectionKind last = SectionKind::rows_only;
  for (const TableSection& section : table.sections) {
    FUZZ_CHECK(section.kind != SectionKind::rows_only);
    FUZZ_CHECK(section.kind > last || (section.kind == SectionKind::aver && last == SectionKind::aver));
    last = section.kind;
    if (section.kind == SectionKind::vtur) FUZZ_CHECK(section.values.size() >= 1 && section.values.size() <= 3);
    if (section.kind == SectionKind::curv) FUZZ_CHECK(section.values.size() == 3);
    // Its yes (and the velocity count, the velocities and the journal answer, or the grid), its lines, the no to LINE.
    expected += 2 + 5 * section.rows.size();
    if (section.kind == SectionKind::vtur) expected += 3;
    if (section.kind == SectionKind::curv) expected += 1;
    for (const MeasuredLine& row : section.rows) {
      ++rows;
      const float values[] = {row.WLOBS, row.WLTOL, row.EW, row.CODE1};
      for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<float> read = answer_value(row.columns[i]);
        FUZZ_CHECK(read.has_value() && same_bits(*read, values[i]));
      }
    }
  }
  // A no to each question without a section (AVER's last no always), then the end: two answers.
  const auto has = [&](SectionKind kind) {
    for (const TableSection& section : table.sections) {
      if (section.kind == kind) return true;
    }
    return false;
  };
  expected +=
      (has(SectionKind::vtur) ? 0 : 1) + (has(SectionKind::prof) ? 0 : 1) + 1 + (has(SectionKind::curv) ? 0 : 1);
  expected += 2;
  const std::vector<std::string> script = answer_script(table);
  FUZZ_CHECK(script.size() == expected);
  for (const std::string& answer : script) FUZZ_CHECK(answer.find('\n') == std::string::npos);
  FUZZ_CHECK(table_rows(dry).size() >= rows);
  return 0;
}
