#include "deck/journal_replay.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck/deck_records.h"
#include "deck/line_entry.h"
#include "textio/input_editing.h"
#include "textio/output_editing.h"

namespace ewdeck::deck {

namespace {

// The 15 records after an entry's "LINE" card, held until the entry is known to be complete.
using EntryRecords = std::array<std::string, journal_entry_records - 1>;

// False when the journal ends before the entry's last record.
bool fetch_entry(textio::Units& units, EntryRecords& records) {
  for (std::string& record : records) {
    const std::optional<std::string_view> fetched = units.fetch_record(journal_unit);
    if (!fetched) return false;
    record.assign(*fetched);  // a fetched view lasts only until the next fetch
  }
  return true;
}

// Decodes entry records [first, last) into the run variables; a conversion error is fatal.
void decode_entry(textio::Units& units, RunState& s, const EntryRecords& records, std::size_t first, std::size_t last) {
  const auto targets = journal_entry_targets(s);
  for (std::size_t i = first; i < last; ++i) {
    textio::read_fields(units, journal_unit, records.at(i - 1), journal_entry_layout.at(i),
                        std::span<const textio::InTarget>(&targets.at(i), 1));
  }
}

}  // namespace

void replay_journal(textio::Units& units, RunState& s) {
  EntryRecords records;
  for (;;) {
    const textio::UnitMark entry_start = units.mark(journal_unit);
    if (textio::read_record(units, journal_unit, keyword, {s.CARD.span()}, textio::AtEndOfFile::report) ==
        textio::ReadOutcome::end_of_file) {
      return;
    }
    if (s.CARD.equals("AVER")) {
      textio::write_record(units, deck_unit, keyword, {s.CARD.view()});
      continue;
    }
    if (!s.CARD.equals("LINE")) return;

    // The four-record fragment a failed search leaves (or any entry cut
    // short) adds nothing to the deck; the run's next journal record
    // replaces it.
    if (!fetch_entry(units, records)) {
      units.return_to(journal_unit, entry_start);
      return;
    }
    // Decoded in the order a live entry writes its block, so a bad field
    // stops the run with the deck as far as that field allows.
    decode_entry(units, s, records, 1, 4);  // WLOBS, WLTOL, EW
    write_line_header(units, s);
    decode_entry(units, s, records, 4, 11);  // GFLOG .. CODE
    s.WL = s.WLOBS;
    write_line_record_a(units, s);
    decode_entry(units, s, records, 11, journal_entry_records);  // NELION .. ALPHA
    write_line_record_b(units, s);
  }
}

}  // namespace ewdeck::deck
