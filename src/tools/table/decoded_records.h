// The line-list records a build of many stars takes, decoded once for all of
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck/line_entry.h"
#include "textio/input_editing.h"

namespace ewdeck::tools {

// What the session's search decodes from one found record into its
// variables, kept as values. Every star that takes the record gets the same
// values the record's decode would give it, without reading the record's
// 166 columns again for each star.
class DecodedRecord {
 public:
  // The record decoded as the session decodes the record it takes; none when
  // it does not decode (the session's own decode is then left to fail).
  static std::optional<DecodedRecord> of(std::string_view record);

  // The values into the session's variables, as the decode would write them.
  void assign(std::span<const textio::InTarget> targets) const;

  // The records the line entry writes for the record after its search, edited
  // once for every star; none when the entry's own write is to fail on them.
  const deck::EditedLineRecords* edited() const noexcept { return edited_ ? &*edited_ : nullptr; }

 private:
  std::vector<std::variant<std::int32_t, float, std::string>> values_;
  std::optional<deck::EditedLineRecords> edited_;
};

}  // namespace ewdeck::tools
