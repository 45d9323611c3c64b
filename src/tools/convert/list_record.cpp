#include "tools/convert/list_record.h"

#include <cmath>
#include <cstring>
#include <variant>

#include "textio/output_editing.h"
#include "tools/convert/fixed_field.h"

namespace ewdeck::tools {

namespace {
constexpr std::array<std::string_view, 25> field_names = {
    "WL",   "GFLOG", "CODE", "E",  "XJ",   "LABEL", "EP",     "XJP",    "LABELP", "GAMMAR", "GAMMAS",   "GAMMAW", "REF",
    "NBLO", "NBUP",  "ISO1", "X1", "ISO2", "X2",    "OTHER1", "OTHER2", "LANDE",  "LANDEG", "ISOSHIFT", "ALPHA"};
constexpr std::string_view ten_blanks = "          ";

std::string_view text_of(const std::array<char, 10>& text) noexcept { return {text.data(), text.size()}; }

// The value of the layout's n-th field, by its kind: what list_values holds,
// without building the variants for every record.
float real_value(const ListLine& line, std::size_t n) noexcept {
  switch (n) {
    case 0:
      return line.wl;
    case 1:
      return line.gflog;
    case 2:
      return line.code;
    case 3:
      return line.e;
    case 4:
      return line.xj;
    case 6:
      return line.ep;
    case 7:
      return line.xjp;
    case 9:
      return line.gammar;
    case 10:
      return line.gammas;
    case 11:
      return line.gammaw;
    default:
      return 0.0F;  // X1, X2, ALPHA
  }
}

std::int32_t integer_value(const ListLine& line, std::size_t n) noexcept {
  if (n == 21) return line.lande;
  if (n == 22) return line.landeg;
  return 0;  // NBLO, NBUP, ISO1, ISO2, ISOSHIFT
}

std::string_view text_value(const ListLine& line, std::size_t n) noexcept {
  if (n == 5) return text_of(line.label);
  if (n == 8) return text_of(line.labelp);
  if (n == 12) return {line.ref.data(), line.ref.size()};
  return ten_blanks;  // OTHER1, OTHER2
}

// Edits every field, as a write statement of the layout does.
int edit_fields(const ListLine& line, char* record) noexcept {
  std::size_t at = 0;
  std::size_t value = 0;
  int overflowed = -1;
  for (const textio::FieldCode& code : deck::line_list_layout) {
    char* const out = record + at;
    switch (code.kind) {
      case textio::FieldKind::skip:
        std::memset(out, ' ', code.width);
        break;
      case textio::FieldKind::real:
        if (!textio::edit_fixed(real_value(line, value), code.width, code.digits, out) && overflowed < 0)
          overflowed = static_cast<int>(value);
        ++value;
        break;
      case textio::FieldKind::integer:
        if (!textio::edit_integer(integer_value(line, value), code.width, out) && overflowed < 0)
          overflowed = static_cast<int>(value);
        ++value;
        break;
      case textio::FieldKind::text:
        textio::edit_text(text_value(line, value), code.width, out);
        ++value;
        break;
      default:
        break;  // the layout has no literals, record ends or $
    }
    at += code.width;
  }
  return overflowed;
}

struct BlankRecord {
  std::array<char, list_record_columns> chars{};
  BlankRecord() noexcept { edit_fields(ListLine{}, chars.data()); }
};

// Where each of the 25 values stands in the record.
consteval std::array<deck::FieldPlace, 25> value_places() {
  std::array<deck::FieldPlace, 25> places{};
  for (std::size_t n = 0; n < places.size(); ++n) places[n] = deck::place_of(deck::line_list_layout, n);
  return places;
}
constexpr std::array<deck::FieldPlace, 25> places = value_places();
template <std::size_t n>
constexpr deck::FieldPlace place = places[n];

consteval textio::FieldKind kind_of(std::size_t n) {
  for (const textio::FieldCode& code : deck::line_list_layout) {
    if (!code.consumes_value()) continue;
    if (n == 0) return code.kind;
    --n;
  }
  return textio::FieldKind::skip;
}

// The fields a converted line can fill, edited one by one in the layout's
// order (so that the first that does not fit is the one named). A real +0 or
// an integer 0 is already in the record of a line without values, as the
// same characters, and is not edited again: most of a short-format line's
// fields are.
template <std::size_t n>
void edit_real(float value, char* record, int& overflowed) noexcept {
  static_assert(kind_of(n) == textio::FieldKind::real);
  if (value == 0.0F && !std::signbit(value)) return;
  if (!edit_fixed_field<place<n>.width, place<n>.digits>(value, record + place<n>.first) && overflowed < 0)
    overflowed = static_cast<int>(n);
}

template <std::size_t n>
void edit_integer(std::int32_t value, char* record, int& overflowed) noexcept {
  static_assert(kind_of(n) == textio::FieldKind::integer);
  if (value == 0) return;
  if (!textio::edit_integer(value, place<n>.width, record + place<n>.first) && overflowed < 0)
    overflowed = static_cast<int>(n);
}

// A text as wide as its field is its field.
template <std::size_t n, std::size_t size>
void edit_text(const std::array<char, size>& value, char* record) noexcept {
  static_assert(kind_of(n) == textio::FieldKind::text && place<n>.width == size);
  std::memcpy(record + place<n>.first, value.data(), size);
}

}  // namespace

std::array<textio::OutValue, 25> list_values(const ListLine& line) noexcept {
  const std::int32_t zero = 0;
  const float none = 0.0F;
  return {line.wl,
          line.gflog,
          line.code,
          line.e,
          line.xj,
          text_of(line.label),
          line.ep,
          line.xjp,
          text_of(line.labelp),
          line.gammar,
          line.gammas,
          line.gammaw,
          std::string_view(line.ref.data(), line.ref.size()),
          zero,
          zero,
          zero,
          none,
          zero,
          none,
          ten_blanks,
          ten_blanks,
          line.lande,
          line.landeg,
          zero,
          none};
}

std::span<const char, list_record_columns> blank_list_record() noexcept {
  static const BlankRecord blank;
  return blank.chars;
}

int edit_list_record(const ListLine& line, std::span<char, list_record_columns> record) noexcept {
  char* const out = record.data();
  std::memcpy(out, blank_list_record().data(), list_record_columns);
  int overflowed = -1;
  edit_real<0>(line.wl, out, overflowed);
  edit_real<1>(line.gflog, out, overflowed);
  edit_real<2>(line.code, out, overflowed);
  edit_real<3>(line.e, out, overflowed);
  edit_real<4>(line.xj, out, overflowed);
  edit_text<5>(line.label, out);
  edit_real<6>(line.ep, out, overflowed);
  edit_real<7>(line.xjp, out, overflowed);
  edit_text<8>(line.labelp, out);
  edit_real<9>(line.gammar, out, overflowed);
  edit_real<10>(line.gammas, out, overflowed);
  edit_real<11>(line.gammaw, out, overflowed);
  edit_text<12>(line.ref, out);
  // NBLO to OTHER2 (13 to 20) hold no value of a converted line.
  edit_integer<21>(line.lande, out, overflowed);
  edit_integer<22>(line.landeg, out, overflowed);
  // ISOSHIFT and ALPHA neither.
  return overflowed;
}

std::string_view list_field_name(int index) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < field_names.size()
             ? field_names[static_cast<std::size_t>(index)]
             : std::string_view{};
}

}  // namespace ewdeck::tools
