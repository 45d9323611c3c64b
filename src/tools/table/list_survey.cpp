/*
 * Makes one pass over the list from the mark, feeding each readable key to the running range and
 * to the rows of equal code. Results keep the order of `rows`. Record numbers count from 1 at the
 * mark and include the records passed over, so 0 is free to mean none.
 */
#include "tools/table/list_survey.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "deck/line_search.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/record_key_reader.h"

namespace ewdeck::tools {

ListSurvey survey_list(textio::Units& units, textio::UnitMark start, const std::vector<const MeasuredLine*>& rows,
                       const textio::ScanOptions& options) {
  ListSurvey survey;
  survey.rows.resize(rows.size());
  units.return_to(line_list_unit, start);
  const std::int64_t limit = std::min<std::int64_t>(options.limit, deck::max_records_per_search);
  RecordKeyReader reading;
  for (std::int64_t number = 1; number <= limit; ++number) {
    const std::optional<std::string_view> record = units.fetch_record(line_list_unit);
    if (!record) break;
    if (!reading.read_key(*record)) continue;
    const float WL = reading.WL();
    // Comparisons with NaN are false, so a NaN taken first would stay as both bounds.
    if (WL != WL) continue;  // NaN
    if (survey.readable == 0 || WL < survey.lowest) survey.lowest = WL;
    if (survey.readable == 0 || WL > survey.highest) survey.highest = WL;
    ++survey.readable;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const MeasuredLine& row = *rows[i];
      if (reading.CODE() != row.CODE1) continue;
      NearestOfCode& near = survey.rows[i];
      // The first of equals is kept, as `find` keeps it.
      if (WL <= row.WLOBS) {
        // With a row at 450.0 and records at 449.8, 449.9 and 450.3, `below` ends as 2 and `above`
        // as 3.
        if (near.below == 0 || WL > near.below_wl) {
          near.below = number;
          near.below_wl = WL;
        }
      } else if (WL > row.WLOBS && (near.above == 0 || WL < near.above_wl)) {
        near.above = number;
        near.above_wl = WL;
      }
    }
  }
  return survey;
}

}  // namespace ewdeck::tools
