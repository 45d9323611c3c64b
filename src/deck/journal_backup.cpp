#include "deck/journal_backup.h"

#include <algorithm>
#include <optional>
#include <string>

#include "deck/deck_records.h"
#include "textio/file_backup.h"

namespace ewdeck::deck {

void keep_journal_before_write(textio::Units& units) {
  const std::optional<textio::KeptCopy> kept = units.keep_before_cut(journal_unit);
  // Answers from a file or a pipe see the console exactly as ever.
  if (!kept || !units.console_is_terminal()) return;
  // Named as the journal is, with the copy's own ending ("~", ".~2~").
  const std::string name(journal_name);
  const std::string& journal_path = units.find(journal_unit)->path;
  const std::string copy = name + kept->name.substr(std::min(journal_path.size(), kept->name.size()));
  const std::string notice = "   the journal " + name + " held " + std::to_string(kept->records) +
                             (kept->records == 1 ? " record" : " records") + "; kept as " + copy;
  units.put_record(textio::console_output_unit, notice, true);
}

}  // namespace ewdeck::deck
