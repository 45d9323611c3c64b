/*
 * The out-of-line paths of the key reader: the general conversion, a code not yet cached, and full
 * decoding into s_ through targets_.
 */
#include "tools/line_list/record_key_reader.h"

#include "textio/field_list.h"
#include "textio/input_editing.h"

namespace ewdeck::tools {

bool RecordKeyReader::general_value(std::string_view field, unsigned digits, float& out) noexcept {
  return textio::decode_real(field, digits, out).ok();
}

bool RecordKeyReader::new_code(std::string_view field, std::uint64_t text, KnownCode* known, float& out) noexcept {
  // A field that fails both conversions returns before the cache is touched, so only converted
  // values are stored.
  if (!plain_field_value(field, deck::code_place.digits, out) && !general_value(field, deck::code_place.digits, out)) {
    return false;
  }
  // The newer entry moves down first; the older one is dropped.
  known[1] = known[0];
  known[0] = KnownCode{text, out};
  return true;
}

RecordKeyReader::RecordKeyReader() : targets_(s_) {}

bool RecordKeyReader::decode_key(std::string_view record) {
  return textio::decode_record(record, deck::line_list_layout, targets_.targets()).ok();
}

const deck::RunState& RecordKeyReader::read_all(std::string_view record) {
  textio::decode_record(record, deck::line_list_layout, targets_.targets());
  return s_;
}

}  // namespace ewdeck::tools
