#include "tools/line_list_reading.h"

#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "tools/plain_field_value.h"

namespace ewdeck::tools {

LineListReading::LineListReading() : targets_(s_) {}

bool LineListReading::read_key(std::string_view record, bool plain) {
  if (plain) {
    // The same columns as the full read, and the same values: the record
    // layer's decoder, or a shortcut that is exact where it applies.
    auto value = [&](const deck::FieldPlace& place, float& out) {
      const std::string_view field = deck::field_at(record, place);
      return plain_field_value(field, place.digits, out) ||
             textio::decode_real(field, place.digits, out) == textio::DecodeStatus::ok;
    };
    return value(deck::wl_place, s_.WL) && value(deck::code_place, s_.CODE);
  }
  return textio::decode_record(record, deck::line_list_layout, targets_.targets()) == textio::DecodeStatus::ok;
}

const deck::RunState& LineListReading::read_all(std::string_view record) {
  textio::decode_record(record, deck::line_list_layout, targets_.targets());
  return s_;
}

}  // namespace ewdeck::tools
