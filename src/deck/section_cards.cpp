/*
 * Writes the card that opens each section of the deck, asks for the numbers some sections need and
 * writes those as a record after it. The cards pass through the shared RunState, whose values
 * outlive a section, so an answer left null keeps what an earlier pass stored. Each section sets
 * K, which the question cycle reads after a no to the line question to choose what to ask next.
 */
#include "deck/section_cards.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "deck/deck_records.h"
#include "deck/journal_backup.h"
#include "deck/journal_replay.h"
#include "textio/console_answers.h"
#include "textio/io_error.h"
#include "textio/output_editing.h"

namespace ewdeck::deck {

namespace {

inline constexpr auto count_prompt = field_list<"3X,'Number N of the microturb. velocities (NMAX=3):  ',$">;
inline constexpr auto velocities_prompt = field_list<"3X,'Type the values of the N microturb. velocities ',$">;
inline constexpr auto old_journal_prompt = field_list<"3X,'Is some line file already existing?(yes=1/no=0) ',$">;
// The grid is typed at the start of the next line.
inline constexpr auto grid_prompt = field_list<"3X,'type nablog,minlog,dablog',/,3X,$">;

void write_card(textio::Units& units, int unit, const RunState& s) {
  textio::write_record(units, unit, whole_card, {s.CARD.view()});
}

void keyword_section(textio::Units& units, RunState& s, std::string_view word) {
  s.CARD.assign(word);
  write_card(units, deck_unit, s);
  // Has to come before the journal write below, not after it.
  keep_journal_before_write(units);
  write_card(units, journal_unit, s);
}

}  // namespace

void vtur_section(textio::Units& units, RunState& s) {
  s.CARD.assign("VTUR");
  write_card(units, deck_unit, s);

  write_prompt(units, count_prompt);
  // A lone slash leaves NVT as it was: 0 on the first pass, the previous count later.
  textio::read_free_form(units, {&s.NVT});
  // VTS holds three velocities; a larger count is refused before any of them
  // is asked, and so is a negative one, which would reach the deck as a count.
  if (s.NVT < 0 || s.NVT > static_cast<std::int32_t>(s.VTS.size())) {
    units.fail(textio::ErrorNumber::velocity_count_out_of_range, textio::console_input_unit);
  }
  const auto n = static_cast<std::size_t>(s.NVT);

  write_prompt(units, velocities_prompt);
  std::array<textio::AnswerTarget, 3> answers{&s.VTS[0], &s.VTS[1], &s.VTS[2]};
  // With N=0 the span is empty, yet the read still takes one answer line.
  textio::read_free_form(units, std::span<const textio::AnswerTarget>(answers.data(), n));

  std::array<textio::OutValue, 4> values{s.NVT, s.VTS[0], s.VTS[1], s.VTS[2]};
  // Only the count and the N velocities go out: N=2 writes 2, VTS[0] and VTS[1], never a stale
  // VTS[2].
  textio::write_record(units, deck_unit, velocity_record, std::span<const textio::OutValue>(values.data(), 1 + n));
  s.K = 1;

  write_prompt(units, old_journal_prompt);
  textio::read_free_form(units, {&s.IOLD});
  // Here only 0 is a no.
  if (s.IOLD != 0) replay_journal(units, s);
}

void prof_section(textio::Units& units, RunState& s) {
  keyword_section(units, s, "PROF");
  s.K = 2;
}

void aver_section(textio::Units& units, RunState& s) {
  keyword_section(units, s, "AVER");
  s.K = 3;
}

void curv_section(textio::Units& units, RunState& s) {
  keyword_section(units, s, "CURV");
  write_prompt(units, grid_prompt);
  // Typing ",,0.5" changes DABLOG alone; the other two keep their values and are written again.
  textio::read_free_form(units, {&s.NABLOG, &s.FMINLOG, &s.DABLOG});
  textio::write_record(units, deck_unit, grid_record, {s.NABLOG, s.FMINLOG, s.DABLOG});
  // 4 matches no case in the question cycle's switch on K, so a no to the line question leads to
  // the end question.
  s.K = 4;
}

}  // namespace ewdeck::deck
