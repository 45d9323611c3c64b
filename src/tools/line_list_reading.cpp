#include "tools/line_list_reading.h"

#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "tools/plain_field_value.h"

namespace ewdeck::tools {

namespace {

constexpr std::size_t wl_variable = 0;
constexpr std::size_t code_variable = 2;

// Where a variable's field stands in a record without commas, which is what
// a plain record is.
template <typename Place>
Place place_of(std::size_t variable) {
  std::size_t position = 0;
  std::size_t next = 0;
  for (const textio::FieldCode& code : deck::line_list_layout) {
    if (code.kind == textio::FieldKind::skip) position += code.width;
    if (!code.consumes_value()) continue;
    if (next++ == variable) return Place{position, code.width, code.digits};
    position += code.width;
  }
  return Place{};
}

template <typename Place>
std::string_view cut(std::string_view record, const Place& place) {
  return place.first < record.size() ? record.substr(place.first, place.width) : std::string_view{};
}

}  // namespace

LineListReading::LineListReading()
    : targets_(s_), wl_(place_of<Place>(wl_variable)), code_(place_of<Place>(code_variable)) {}

bool LineListReading::read_key(std::string_view record) {
  if (plain(record)) {
    // The same columns as the full read, and the same values: the record
    // layer's decoder, or a shortcut that is exact where it applies.
    auto value = [&](const Place& place, float& out) {
      const std::string_view field = cut(record, place);
      return plain_field_value(field, place.digits, out) ||
             textio::decode_real(field, place.digits, out) == textio::DecodeStatus::ok;
    };
    return value(wl_, s_.WL) && value(code_, s_.CODE);
  }
  return textio::decode_record(record, deck::line_list_layout, targets_.targets()) == textio::DecodeStatus::ok;
}

const deck::RunState& LineListReading::read_all(std::string_view record) {
  textio::decode_record(record, deck::line_list_layout, targets_.targets());
  return s_;
}

}  // namespace ewdeck::tools
