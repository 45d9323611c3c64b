#include "tools/table/row_search_report.h"

#include <cstdint>
#include <optional>

#include "tools/line_list/diagnostics.h"
#include "tools/line_list/field_diagnosis.h"

namespace ewdeck::tools {

std::string not_found_text(const MeasuredLine& row, std::string_view list) {
  return "no record of code " + row.columns[3] + " within " + row.columns[1] + " of " + row.columns[0] + " in " +
         std::string(list);
}

std::string stopped_text(const RowOutcome& outcome, std::string_view list) {
  const auto record = static_cast<std::uint64_t>(outcome.record);
  const std::optional<FieldDiagnosis> diagnosis = diagnose_line_list_record(outcome.text);
  const std::string where = diagnosis ? field_place(list, record, *diagnosis) + ": " + field_fault(*diagnosis)
                                      : file_line(list, record) + ", which cannot be read";
  return "a session's search for this line stops with error 64 at " + where;
}

}  // namespace ewdeck::tools
