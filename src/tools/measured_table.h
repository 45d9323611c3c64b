// A night's measured lines as the dry run of `ewdeck find --table` sees them:
// the rows of a table (tools/line_table.h), each with the numbers a session
// would read as its answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/units.h"

namespace ewdeck::tools {

// The unit the table is read on; its failures are reported like any other.
inline constexpr int measured_table_unit = 11;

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
  std::string columns[4];  // the four texts as written
};

struct MalformedRow {
  std::size_t row = 0;
  std::string reason;
};

struct MeasuredTable {
  std::string path;  // as messages show it
  std::vector<MeasuredLine> lines;
  std::vector<MalformedRow> malformed;
};

// Reads the whole table from `file` on its own unit (status old, read only)
// and closes it again: its rows in table order, whatever section they are in,
// and its errors as malformed rows.
MeasuredTable read_measured_table(textio::Units& units, std::string_view file);

}  // namespace ewdeck::tools
