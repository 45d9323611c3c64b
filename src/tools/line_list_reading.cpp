#include "tools/line_list_reading.h"

#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "tools/plain_field_value.h"
#include "tools/wavelength_text.h"

namespace ewdeck::tools {

namespace {

bool field_value(std::string_view field, unsigned digits, float& out) noexcept {
  return plain_field_value(field, digits, out) || textio::decode_real(field, digits, out) == textio::DecodeStatus::ok;
}

// A plain wavelength field in the usual layout with four digits after the
// point, read as words: the digits as one mantissa and one division by 10^4,
// exactly what plain_field_value computes for it one character at a time.
bool usual_wavelength(std::string_view field, float& out) noexcept {
  static_assert(deck::wl_place.width == 11 && deck::wl_place.digits == 4);
  if (field.size() != deck::wl_place.width) return false;
  const std::uint64_t x = wavelength_text::first_eight(field.data());
  if (!wavelength_text::usual(x)) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(field[8]) || !digit(field[9]) || !digit(field[10])) return false;
  const std::uint64_t mantissa = wavelength_text::hundredths(x, field[8]) * 100 +
                                 static_cast<std::uint64_t>(field[9] - '0') * 10 +
                                 static_cast<std::uint64_t>(field[10] - '0');
  if (mantissa >= (std::uint64_t{1} << 24)) return false;  // not exact in binary32: the general conversion
  out = static_cast<float>(mantissa) / 1e4F;
  return true;
}

}  // namespace

bool LineListReading::code_value(std::string_view field, float& out) noexcept {
  static_assert(deck::code_place.width < 8);
  std::uint64_t text = std::uint64_t{field.size()} << 56;
  for (std::size_t i = 0; i < field.size(); ++i) {
    text |= std::uint64_t{static_cast<unsigned char>(field[i])} << (8 * i);
  }
  KnownCode& known = codes_[(text * 0x9E3779B97F4A7C15ULL) >> 58];
  if (known.text == text) {
    out = known.value;
    return true;
  }
  if (!field_value(field, deck::code_place.digits, out)) return false;
  known = KnownCode{text, out};
  return true;
}

LineListReading::LineListReading() : targets_(s_) {}

bool LineListReading::read_key(std::string_view record, bool plain) {
  if (plain) {
    // The same columns as the full read, and the same values: the record
    // layer's decoder, or a shortcut that is exact where it applies.
    const std::string_view wl = deck::field_at(record, deck::wl_place);
    return (usual_wavelength(wl, s_.WL) || field_value(wl, deck::wl_place.digits, s_.WL)) &&
           code_value(deck::field_at(record, deck::code_place), s_.CODE);
  }
  return textio::decode_record(record, deck::line_list_layout, targets_.targets()) == textio::DecodeStatus::ok;
}

const deck::RunState& LineListReading::read_all(std::string_view record) {
  textio::decode_record(record, deck::line_list_layout, targets_.targets());
  return s_;
}

}  // namespace ewdeck::tools
