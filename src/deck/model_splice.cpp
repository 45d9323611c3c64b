/*
 * Finishes the deck, with or without a model file. The splice writes an END card, asks for the
 * model's name, copies its records and adds the trailer cards. Both ways finish in end_deck, which
 * closes the deck unit, so every other card must be written before it.
 */
#include "deck/model_splice.h"

#include <span>

#include "deck/deck_records.h"
#include "textio/console_answers.h"
#include "textio/input_editing.h"
#include "textio/output_editing.h"

namespace ewdeck::deck {

namespace {

inline constexpr auto model_prompt = field_list<"/,/,/,3X,'type the name of the model file ',$">;
inline constexpr auto first_five = field_list<"A5">;
// Dropped BEGIN records count towards this limit too; records past it are left unread, with no
// message.
inline constexpr int max_model_records = 500;

void write_card(textio::Units& units, const FixedText<80>& card) {
  textio::write_record(units, deck_unit, whole_card, {card.view()});
}

}  // namespace

textio::OpenRequest model_request(std::string_view MODFILE) {
  textio::OpenRequest model{};
  model.number = model_unit;
  model.name = MODFILE;
  model.status = textio::FileStatus::old_file;  // read-write, falling back to read-only
  model.kept_columns = model_card_columns;      // a model record is taken as its first 80 characters
  return model;
}

int end_deck(textio::Units& units) {
  write_card(units, END);
  write_card(units, STOP);
  units.close_unit(deck_unit);
  return units.end_run();
}

int splice_model_and_end(textio::Units& units, RunState& s) {
  write_card(units, END);
  write_prompt(units, model_prompt);
  textio::read_whole_line(units, s.MODFILE.span());
  units.open_unit(model_request(s.MODFILE.view()));

  for (int record = 0; record < max_model_records; ++record) {
    // End of file is reported here, so a model shorter than the limit simply ends the loop.
    if (textio::read_record(units, model_unit, whole_card, {s.C.span()}, textio::AtEndOfFile::report) ==
        textio::ReadOutcome::end_of_file) {
      break;
    }
    // Only the first five columns are compared, so a BEGIN record goes whatever text follows,
    // while s.C keeps the whole card for copying.
    const textio::OutValue model_record = s.C.view();
    textio::write_text(s.MODCARD.span(), first_five, std::span<const textio::OutValue>(&model_record, 1));
    // The model's own BEGIN records go; the deck gets its BEGIN after the trailer cards.
    if (!s.MODCARD.equals(BEGIN.view())) write_card(units, s.C);
  }
  units.close_unit(model_unit);

  write_card(units, MOL1);
  write_card(units, MOL2);
  write_card(units, HLIN);
  write_card(units, BEGIN);
  return end_deck(units);
}

}  // namespace ewdeck::deck
