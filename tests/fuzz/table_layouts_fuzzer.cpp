// The table layouts other than the own format: any text, its first byte
// choosing csv, tsv or fixed10 and whether a wide table's every star is read.
//
// Properties:
//  - telling the layout of any first lines ends in one layout or names two;
//  - every row holds texts that a session reads as exactly the row's values,
//    the species as the list's code with two decimals;
//  - every star read at once has the rows --star NAME gives for it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "tools/table/delimited_table.h"
#include "tools/table/fixed10_table.h"
#include "tools/table/table_layout.h"

namespace {

using namespace ewdeck::tools;

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void check_rows(const LineTable& table) {
  for (const MeasuredLine& row : table_rows(table)) {
    const float values[] = {row.WLOBS, row.WLTOL, row.EW, row.CODE1};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<float> read = answer_value(row.columns[i]);
      FUZZ_CHECK(read.has_value() && same_bits(*read, values[i]));
    }
    const std::string& code = row.columns[3];
    FUZZ_CHECK(code.size() >= 4 && code[code.size() - 3] == '.');
  }
}

template <typename Reader>
LineTable read_all(Reader& reader, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) reader.line(i + 1, lines[i]);
  return reader.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::vector<std::string> lines = lines_of(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  const std::vector<std::string> sample(
      lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), layout_sample_lines)));
  const LayoutGuess guess = detect_layout(sample);
  FUZZ_CHECK(guess.layout.has_value() != !guess.candidates.empty());

  TableOptions options;
  options.tolerance = "0.01";
  options.angstrom = (choice & 4U) != 0;
  options.section = SectionKind::aver;
  const TableUse use = (choice & 8U) != 0 ? TableUse::build : TableUse::dry_run;
  switch (choice % 3U) {
    case 0: {
      Fixed10TableReader reader("t", use, options);
      check_rows(read_all(reader, lines));
      break;
    }
    case 1:
    case 2: {
      const TableLayout layout = choice % 3U == 1 ? TableLayout::csv : TableLayout::tsv;
      DelimitedTableReader reader("t", use, options, layout);
      check_rows(read_all(reader, lines));
      if ((choice & 16U) == 0) break;
      DelimitedTableReader each("t", options, layout, DelimitedTableReader::EachStar{});
      for (std::size_t i = 0; i < lines.size(); ++i) each.line(i + 1, lines[i]);
      for (const DelimitedTableReader::StarTable& star : each.finish_each()) {
        check_rows(star.table);
        TableOptions alone = options;
        alone.star = star.name;
        DelimitedTableReader one("t", TableUse::build, alone, layout);
        const std::vector<MeasuredLine> expected = table_rows(read_all(one, lines));
        const std::vector<MeasuredLine> got = table_rows(star.table);
        FUZZ_CHECK(expected.size() == got.size());
        for (std::size_t r = 0; r < got.size(); ++r) {
          FUZZ_CHECK(got[r].row == expected[r].row && got[r].columns[2] == expected[r].columns[2]);
        }
      }
      break;
    }
  }
  return 0;
}
