// `ewdeck build`: a table of measured lines turned into the deck and journal
// a session writes for it.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "textio/record_scan.h"
#include "textio/units.h"
#include "tools/table/table_options.h"

namespace ewdeck::tools {

struct BuildRequest {
  std::string_view table;
  std::optional<std::string_view> line_list;  // none: the session's ($FORT10 or fort.10)
  bool skip_missing = false;                  // leave rows not found out instead of failing
  std::optional<std::string_view> deck;       // -o: stands in for $FORT1 or fort.1, by the same name rules
  textio::ScanOptions scan;                   // the search's threads and thresholds
  TableOptions table_options;                 // the layout, and what a table in another layout cannot say
  // --each-star DIR: every star of a wide table built in DIR/STAR/, from one pass over the list.
  std::optional<std::string_view> each_star;
};

// Checks the whole table first (its syntax, the journal lock, the deck's name,
// the line list, the model file, every row against the line list in one
// pass), then runs the session's own question flow on the table's answers
// with the deck and journal on temporaries, and puts them in place. Every
// problem is named in one run: a malformed table writes nothing, but its good
// rows are still looked up. Returns 0, 1 (rows not found), 3 (table errors);
// the session's failures leave as IoError. A build that fails leaves every
// file as it was.
//
// With each_star, every star of the wide table is built in a directory of its
// own, as a build of that star alone there writes it (--star NAME, run in
// DIR/NAME, the model's {star} replaced by the name): every star's table,
// files and model are checked and the rows of all of them looked up in one
// pass before the first deck is written; any star's failure writes none.
int build_deck(textio::Units& units, const BuildRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ewdeck::tools
