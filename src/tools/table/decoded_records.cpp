/*
 * Decodes one line-list record into a private run state, keeps the resulting values, and later
 * copies them into any session's variables. of() decodes and copies the values out, then edits the
 * records the line entry writes. assign() puts the values back in the same order, so both rely on
 * the targets coming in the same sequence and with the same types.
 */
#include "tools/table/decoded_records.h"

#include <algorithm>
#include <stdexcept>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"

namespace ewdeck::tools {

namespace {

// The variables a decode writes: one for each field that takes a value.
std::size_t written_variables(std::size_t targets) {
  const textio::FieldList fields = deck::line_list_record;
  const auto taking = static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [](const textio::FieldCode& code) { return code.consumes_value(); }));
  // The smaller count keeps of() within its targets: 12 value fields and 10 variables give 10
  // values.
  return std::min(taking, targets);
}

}  // namespace

std::optional<DecodedRecord> DecodedRecord::of(std::string_view record) {
  deck::RunState scratch;
  const deck::RecordTargets variables(scratch);
  const std::span<const textio::InTarget> targets = variables.targets();
  // The targets point into scratch, so the values have to be copied out before it goes away at the
  // return.
  if (!textio::decode_record(record, deck::line_list_record, targets)) return std::nullopt;
  DecodedRecord decoded;
  const std::size_t written = written_variables(targets.size());
  decoded.values_.reserve(written);
  for (std::size_t i = 0; i < written; ++i) {
    if (const auto* integer = std::get_if<std::int32_t*>(&targets[i])) {
      decoded.values_.emplace_back(**integer);
    } else if (const auto* real = std::get_if<float*>(&targets[i])) {
      decoded.values_.emplace_back(**real);
    } else {
      const std::span<char> text = std::get<std::span<char>>(targets[i]);
      decoded.values_.emplace_back(std::string(text.begin(), text.end()));
    }
  }
  // This reads what the decode left in scratch, so it has to come after it.
  decoded.edited_ = deck::edit_found_line(scratch);
  return decoded;
}

void DecodedRecord::assign(std::span<const textio::InTarget> targets) const {
  // Extra variables are allowed and stay untouched; too few are refused before anything is
  // written.
  if (targets.size() < values_.size()) throw std::logic_error("a decoded record has more values than variables");
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const auto& value = values_[i];
    if (const auto* integer = std::get_if<std::int32_t*>(&targets[i]);
        integer && std::holds_alternative<std::int32_t>(value)) {
      **integer = std::get<std::int32_t>(value);
    } else if (const auto* real = std::get_if<float*>(&targets[i]); real && std::holds_alternative<float>(value)) {
      **real = std::get<float>(value);
    } else if (const auto* text = std::get_if<std::span<char>>(&targets[i]);
               text && std::holds_alternative<std::string>(value) &&
               std::get<std::string>(value).size() == text->size()) {
      // The sizes are equal here, so the copy fills the whole variable and leaves no old
      // characters behind.
      std::copy_n(std::get<std::string>(value).begin(), text->size(), text->begin());
    } else {
      throw std::logic_error("a decoded record's value does not fit its variable");
    }
  }
}

}  // namespace ewdeck::tools
