// A pass over a file that a writer taking no lock may rewrite meanwhile,
// repeated until it can be trusted: a pass whose file kept its size and
// modification time throughout (file_stamp.h), read again from the same
// start when they changed, up to `passes` passes; then error 66.
//
// The stamps cannot see one long write: it stamps the file as it starts, and
// a write begun before the pass and still copying its bytes during it tears
// what the pass reads, stamps unchanged. What such a tear gives is records
// cut where no version of the file has them, or the start of one version
// followed by the rest of another: a record missed that both versions hold.
// So an outcome a tear can make up and that ends the reader's work (a stop on
// an unreadable record, a record not found) counts only when the next pass,
// its stamps unchanged too, ends the same way. A tear that gives the same
// outcome twice running (a writer rewriting the file without pause, whose
// every write outlasts a pass) cannot be told from a file as it is.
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
// `to_confirm(result)` names the outcome of it that only a second pass may
// confirm (a std::optional of anything comparable: the unreadable record, the
// rows not found, ...), or std::nullopt for a result taken at once. A unit
// that is no regular file cannot be read twice, nor changed by a writer of
// this kind: it is read once.
template <typename Pass, typename ToConfirm>
auto unchanged_pass(Units& units, int unit, int passes, Pass&& pass, ToConfirm&& to_confirm) -> decltype(pass()) {
  const UnitState& file = *units.find(unit);
  if (!file.regular) return pass();
  const UnitMark start = units.mark(unit);
  decltype(to_confirm(pass())) unconfirmed;
  for (int n = 1;; ++n) {
    if (const std::optional<FileStamp> before = settled_file_stamp(file.fd)) {
      auto result = pass();
      if (before == file_stamp(file.fd)) {
        auto outcome = to_confirm(result);
        if (!outcome || outcome == unconfirmed) return result;
        unconfirmed = std::move(outcome);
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
