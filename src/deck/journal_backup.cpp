#include "deck/journal_backup.h"

#include <cstdint>
#include <optional>
#include <string>

#include "deck/deck_records.h"
#include "textio/file_backup.h"

namespace ewdeck::deck {

void keep_journal_before_write(textio::Units& units) {
  const std::optional<std::int64_t> records = units.keep_before_cut(journal_unit);
  // Answers from a file or a pipe see the console exactly as ever.
  if (!records || !units.console_is_terminal()) return;
  const std::string name(journal_name);
  const std::string notice = "   the journal " + name + " held " + std::to_string(*records) +
                             (*records == 1 ? " record" : " records") + "; kept as " + textio::backup_name(name);
  units.put_record(textio::console_output_unit, notice, true);
}

}  // namespace ewdeck::deck
