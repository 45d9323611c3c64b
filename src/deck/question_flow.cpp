#include "deck/question_flow.h"

#include <cstdint>

#include "deck/deck_records.h"
#include "deck/line_entry.h"
#include "deck/line_search.h"
#include "deck/model_splice.h"
#include "deck/run_state.h"
#include "deck/section_cards.h"
#include "textio/console_answers.h"
#include "textio/units.h"

namespace ewdeck::deck {

namespace {

inline constexpr auto star_prompt = field_list<"3X,'star name  ',$">;
inline constexpr auto vtur_prompt = field_list<"3X,'VTUR(bulence)? (yes=1/no=0)  ',$">;
inline constexpr auto prof_prompt = field_list<"3X,'PROF(ile)? (yes=1/no=0)   ',$">;
inline constexpr auto aver_prompt = field_list<"3X,'AVER(age)? (yes=1/no=0)  ',$">;
inline constexpr auto curv_prompt = field_list<"3X,'CURV(e)? (yes=1/no=0)   ',$">;
inline constexpr auto line_prompt = field_list<"3X,'LINE ? (yes=1/no=0)   ',$">;
inline constexpr auto end_prompt = field_list<"3X,'end of data for the lines? (yes=1/no=0)  ',$">;
inline constexpr auto stop_prompt = field_list<"3X,'stop ? (yes=1/no=0)  ',$">;

// Answers into the run variable itself: an answer that leaves it unset (a lone
// comma or slash) is judged on what it already held.
bool ask_yes(textio::Units& units, FieldList prompt, std::int32_t& answer) {
  write_prompt(units, prompt);
  textio::read_free_form(units, {&answer});
  return is_yes(answer);
}

enum class Step {
  vtur_section,
  prof_question,
  aver_question,
  curv_question,
  line_question,
  end_question,
  stop_question
};

}  // namespace

RunSetup session_setup() {
  RunSetup setup;
  setup.journal.number = journal_unit;
  setup.journal.name = journal_name;
  setup.journal.status = textio::FileStatus::unknown;
  setup.journal.must_be_regular = true;
  // Two runs writing one journal would each cut the other's lines; the second stops at its start.
  setup.journal.exclusive = true;
  setup.journal.remove_if_left_empty = true;
  // A typed line is never cut away without a copy.
  setup.journal.backup_before_cut = true;
  setup.journal.kept_columns = journal_record_columns;
  setup.deck.number = deck_unit;
  setup.deck.status = textio::FileStatus::new_file;
  // An empty deck left by a failed run would stop the next one with error 10.
  setup.deck.remove_if_left_empty = true;
  return setup;
}

int run(textio::Units& units) { return run(units, session_setup()); }

int run(textio::Units& units, const RunSetup& setup) {
  RunState s;
  const RecordTargets line_list(s);
  ScanLookup scan;
  LineLookup& lookup = setup.lookup != nullptr ? *setup.lookup : scan;

  s.X1 = 0.0F;
  s.X2 = 0.0F;
  units.open_unit(setup.journal, setup.journal_shown_as);
  units.open_unit(setup.deck, setup.deck_shown_as);
  if (setup.open_line_list) units.open_unit(line_list_request());

  write_prompt(units, star_prompt);
  textio::read_whole_line(units, s.STAR.span());

  // The VTUR question is asked once; later passes enter the section directly.
  Step step = ask_yes(units, vtur_prompt, s.ITURB) ? Step::vtur_section : Step::prof_question;
  for (;;) {
    switch (step) {
      case Step::vtur_section:
        vtur_section(units, s);
        step = Step::line_question;
        break;
      case Step::prof_question:
        if (ask_yes(units, prof_prompt, s.IPROF)) {
          prof_section(units, s);
          step = Step::line_question;
        } else {
          step = Step::aver_question;
        }
        break;
      case Step::aver_question:
        if (ask_yes(units, aver_prompt, s.IAVER)) {
          aver_section(units, s);
          step = Step::line_question;
        } else {
          step = Step::curv_question;
        }
        break;
      case Step::curv_question:
        if (ask_yes(units, curv_prompt, s.ICURV)) {
          curv_section(units, s);
          step = Step::line_question;
        } else {
          step = Step::end_question;
        }
        break;
      case Step::line_question:
        if (ask_yes(units, line_prompt, s.ILINE)) {
          // A line the line list does not hold ends the line data of the run.
          if (enter_line(units, s, line_list, lookup) == SearchOutcome::exhausted) {
            say_line_not_found(units, s);
            return splice_model_and_end(units, s);
          }
          say_line_found(units, s);
        } else {
          // After an AVER section a no asks AVER again, so AVER blocks can follow one another.
          switch (s.K) {
            case 1:
              step = Step::prof_question;
              break;
            case 2:
            case 3:
              step = Step::aver_question;
              break;
            default:
              step = Step::end_question;
              break;
          }
        }
        break;
      case Step::end_question:
        if (ask_yes(units, end_prompt, s.IEND)) return splice_model_and_end(units, s);
        step = Step::stop_question;
        break;
      case Step::stop_question:
        if (ask_yes(units, stop_prompt, s.ISTOP)) return end_deck(units);
        step = Step::vtur_section;
        break;
    }
  }
}

}  // namespace ewdeck::deck
