#include "tools/line_list/record_key_reader.h"

#include <bit>
#include <cstring>

#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "tools/line_list/plain_field_value.h"

namespace ewdeck::tools {

namespace {

[[gnu::always_inline]] inline bool field_value(std::string_view field, unsigned digits, float& out) noexcept {
  return plain_field_value(field, digits, out) || textio::decode_real(field, digits, out).ok();
}

}  // namespace

bool RecordKeyReader::code_value(std::string_view field, float& out) noexcept {
  static_assert(deck::code_place.width < 8);
  std::uint64_t text = std::uint64_t{field.size()} << 56;
  if (std::endian::native == std::endian::little && field.size() >= 4) {
    // Two loads that overlap when the field is shorter than 8: the same
    // packing as one character at a time.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, field.data(), 4);
    std::memcpy(&last, field.data() + field.size() - 4, 4);
    text |= first | (std::uint64_t{last} << (8 * (field.size() - 4)));
  } else {
    for (std::size_t i = 0; i < field.size(); ++i) {
      text |= std::uint64_t{static_cast<unsigned char>(field[i])} << (8 * i);
    }
  }
  KnownCode* const known = &codes_[2 * ((text * 0x9E3779B97F4A7C15ULL) >> 58)];
  for (int way = 0; way < 2; ++way) {
    if (known[way].text == text) {
      out = known[way].value;
      return true;
    }
  }
  if (!field_value(field, deck::code_place.digits, out)) return false;
  known[1] = known[0];
  known[0] = KnownCode{text, out};
  return true;
}

RecordKeyReader::RecordKeyReader() : targets_(s_) {}

bool RecordKeyReader::read_key(std::string_view record, bool plain) {
  if (plain) {
    // The same columns as the full read, and the same values: the record
    // layer's decoder, or a shortcut that is exact where it applies.
    // At its full width the wavelength's field is read with its width known
    // when compiled, as its decimals are.
    const std::string_view WL = deck::field_at(record, deck::wl_place);
    const bool WL_read =
        WL.size() == deck::wl_place.width
            ? field_value(std::string_view(WL.data(), deck::wl_place.width), deck::wl_place.digits, s_.WL)
            : field_value(WL, deck::wl_place.digits, s_.WL);
    return WL_read && code_value(deck::field_at(record, deck::code_place), s_.CODE);
  }
  return textio::decode_record(record, deck::line_list_layout, targets_.targets()).ok();
}

const deck::RunState& RecordKeyReader::read_all(std::string_view record) {
  textio::decode_record(record, deck::line_list_layout, targets_.targets());
  return s_;
}

}  // namespace ewdeck::tools
