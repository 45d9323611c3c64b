// Looking a measured line up in the line list (unit 10): the match test, the
// species index of a matched record, and the search pass itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "deck/run_state.h"
#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "textio/units.h"

namespace ewdeck::deck {

// NELION = 6*(iz-1) + ion from the species code iz.ion (26.01 is Fe II, 152).
// Defined for every float: out-of-range codes saturate, NaN counts as 0.
std::int32_t species_index(float CODE) noexcept;

// |WL - WLOBS| <= WLTOL and CODE == CODE1, all in single precision, with
// subnormal operands and differences taken as zero; NaN never matches.
bool line_matches(float WL, float WLOBS, float WLTOL, float CODE, float CODE1) noexcept;

inline constexpr std::int32_t max_records_per_search = 50'000'000;
inline constexpr std::size_t line_list_variables = 25;

// The 166-column line-list record, one code per variable of LineListTargets.
// The search and the line-list tools read it with this one table.
inline constexpr auto line_list_record = textio::field_list<
    "F11.4,F7.3,F6.2,F12.3,F5.1,1X,A10,F12.3,F5.1,1X,A10,F6.2,F6.2,F6.2,A4,I2,I2,I3,F6.3,I3,F6.3,A10,A10,2I5,I6,F6.3">;

consteval std::size_t data_codes(textio::FieldList fields) {
  std::size_t n = 0;
  for (const textio::FieldCode& code : fields) {
    if (code.consumes_value()) ++n;
  }
  return n;
}
static_assert(data_codes(line_list_record) == line_list_variables);

// The line-list record's variables in field order, pointing into the run
// state. Built once per run so that a search decodes straight into the run
// variables without building anything per record.
class LineListTargets {
 public:
  explicit LineListTargets(RunState& s);
  std::span<const textio::InTarget> targets() const { return targets_; }

 private:
  std::array<textio::InTarget, line_list_variables> targets_;
};

enum class SearchOutcome { found, exhausted };

// One pass from the line list's current record (its first: it is rewound after
// every match). ILINE counts the records read; the variables hold the last one.
SearchOutcome search_line_list(textio::Units& units, RunState& s, const LineListTargets& line_list);

}  // namespace ewdeck::deck
