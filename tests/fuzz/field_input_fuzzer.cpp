// Field input: any record through any input field list the program reads,
// decoded into the run variables the program itself points that list at.
//
// Input: one byte choosing the list, one byte filling the run state before
// the read, then the record.
//
// Properties:
//  - the outcome is done, or the conversion error (64) of the list's unit;
//  - the whole run state afterwards is exactly what a literal reading of the
//    column rules gives (reference_decoding.h) into the variables the record
//    layout names: an accepted field never touches a variable its list does
//    not name, a refused field leaves it and every later variable as they
//    were, and every value is the one the rules give.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "fuzz_check.h"
#include "reference_decoding.h"
#include "textio/input_editing.h"
#include "textio/io_error.h"
#include "textio/units.h"

namespace {

using ewdeck::deck::RunState;
using ewdeck::textio::FieldList;
using ewdeck::textio::InTarget;

static_assert(std::is_trivially_copyable_v<RunState>, "the run state is compared byte by byte");

// The variables each record layout names, in field order, as the record
// layouts of the line list, the journal and the model file list them.
std::vector<InTarget> line_list_variables(RunState& s) {
  return {&s.WL,    &s.GFLOG,        &s.CODE,     &s.E,      &s.XJ,     s.LABEL.span(),  &s.EP,
          &s.XJP,   s.LABELP.span(), &s.GAMMAR,   &s.GAMMAS, &s.GAMMAW, s.REF.span(),    &s.NBLO,
          &s.NBUP,  &s.ISO1,         &s.X1,       &s.ISO2,   &s.X2,     s.OTHER1.span(), s.OTHER2.span(),
          &s.LANDE, &s.LANDEG,       &s.ISOSHIFT, &s.ALPHA};
}

std::vector<InTarget> journal_record_variable(RunState& s, std::size_t record) {
  const InTarget in_order[] = {s.CARD.span(), &s.WLOBS,  &s.WLTOL,  &s.EW,   &s.GFLOG, s.REF.span(),
                               &s.XJ,         &s.E,      &s.XJP,    &s.EP,   &s.CODE,  &s.NELION,
                               &s.GAMMAR,     &s.GAMMAS, &s.GAMMAW, &s.ALPHA};
  return {in_order[record]};
}

struct Read {
  int unit;
  FieldList fields;
  std::vector<InTarget> program;    // where the program points the list
  std::vector<InTarget> reference;  // what the layout names, in the other copy
};

Read choose(std::uint8_t selector, RunState& program, RunState& reference,
            const ewdeck::deck::LineListTargets& line_list) {
  constexpr std::size_t journal_records = ewdeck::deck::journal_entry_records;
  const std::size_t choice = selector % (journal_records + 2);
  if (choice < journal_records) {
    const auto targets = ewdeck::deck::journal_entry_targets(program);
    return {ewdeck::deck::journal_unit,
            ewdeck::deck::journal_entry_layout.at(choice),
            {targets.at(choice)},
            journal_record_variable(reference, choice)};
  }
  if (choice == journal_records) {
    const auto targets = line_list.targets();
    return {ewdeck::deck::line_list_unit,
            ewdeck::deck::line_list_layout,
            {targets.begin(), targets.end()},
            line_list_variables(reference)};
  }
  return {ewdeck::deck::model_unit, ewdeck::deck::whole_card, {program.C.span()}, {reference.C.span()}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const std::string_view record(reinterpret_cast<const char*>(data) + 2, size - 2);

  RunState program;
  RunState reference;
  std::memset(&program, data[1], sizeof program);
  std::memset(&reference, data[1], sizeof reference);
  const ewdeck::deck::LineListTargets line_list(program);
  const Read read = choose(data[0], program, reference, line_list);

  ewdeck::textio::Units units(-1, -1);
  bool accepted = true;
  try {
    ewdeck::textio::read_fields(units, read.unit, record, read.fields, read.program);
  } catch (const ewdeck::textio::IoError& error) {
    FUZZ_CHECK(error.number() == ewdeck::textio::ErrorNumber::input_conversion);
    FUZZ_CHECK(error.unit() == read.unit);
    FUZZ_CHECK(!error.os_error());
    accepted = false;
  }
  const bool reference_accepted = ewdeck::fuzz::reference_decode(record, read.fields, read.reference);
  FUZZ_CHECK(accepted == reference_accepted);
  FUZZ_CHECK(std::memcmp(&program, &reference, sizeof program) == 0);
  return 0;
}
