// A pass over a file that a writer taking no lock may rewrite meanwhile,
// repeated until it can be trusted: a pass whose file kept its size and
// modification time throughout (file_stamp.h), read again from the same
// start when they changed, up to `passes` passes; then error 66.
//
// The stamps cannot see one long write: it stamps the file as it starts, and
// a write begun before the pass and still copying its bytes during it tears
// what the pass reads, stamps unchanged. What such a tear gives is nearly
// always records cut where no version of the file has them, so a pass that
// stopped on an unreadable record counts only when the next one stops on
// the same record with the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "textio/file_stamp.h"
#include "textio/io_error.h"
#include "textio/units.h"

namespace ewdeck::textio {

// The unreadable record a pass stopped on: its number and its bytes.
using UnreadableStop = std::optional<std::pair<std::int64_t, std::string>>;

// `pass()` reads the unit from where it stands and returns its result;
// `stopped_on(result)` says which unreadable record, if any, it stopped on.
// A unit that is no regular file cannot be read twice, nor changed by a
// writer of this kind: it is read once.
template <typename Pass, typename StoppedOn>
auto unchanged_pass(Units& units, int unit, int passes, Pass&& pass, StoppedOn&& stopped_on) -> decltype(pass()) {
  const UnitState& file = *units.find(unit);
  if (!file.regular) return pass();
  const UnitMark start = units.mark(unit);
  UnreadableStop unconfirmed;
  for (int n = 1;; ++n) {
    if (const std::optional<FileStamp> before = settled_file_stamp(file.fd)) {
      auto result = pass();
      if (before == file_stamp(file.fd)) {
        UnreadableStop stop = stopped_on(result);
        if (!stop || stop == unconfirmed) return result;
        unconfirmed = std::move(stop);
        if (n < passes) {
          units.return_to(unit, start);
          continue;
        }
      }
    }
    if (n == passes) units.fail(ErrorNumber::line_list_changed, unit);
    units.return_to(unit, start);
  }
}

}  // namespace ewdeck::textio
