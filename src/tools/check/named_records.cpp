#include "tools/check/named_records.h"

namespace ewdeck::tools {

void write_named_record(ListingWriter& rows, const NamedRecord& named) {
  rows.number(named.record);
  if (named.error) {
    rows.text(named.columns).text(named.field).text("error").text(named.reason).text(named.chars);
  } else {
    // A warning has no field: only its record and its reason.
    rows.none().none().text("warning").text(named.reason).none();
  }
  rows.end_row();
}

}  // namespace ewdeck::tools
