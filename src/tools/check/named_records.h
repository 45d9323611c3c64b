// The records `ewdeck check` names, as data (--format csv, json): one row
// each, kept apart from the pass so that the listing's writer costs the pass
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/listing/listing_writer.h"

namespace ewdeck::tools {

// A record named: an error (the unreadable field, by its columns, name and
// characters) or a warning, and the reason in words.
struct NamedRecord {
  std::uint64_t record = 0;
  bool error = false;
  std::string columns;  // "25-36"
  std::string_view field;
  std::string chars;
  std::string reason;
};

// The columns of its row.
inline constexpr std::array<std::string_view, 6> named_record_columns{"record", "columns", "field",
                                                                      "kind",   "reason",  "text"};

// Writes `named` as the next row of `rows` (whose columns are named_record_columns).
void write_named_record(ListingWriter& rows, const NamedRecord& named);

}  // namespace ewdeck::tools
