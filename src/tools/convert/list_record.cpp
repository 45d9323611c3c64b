#include "tools/convert/list_record.h"

#include <cmath>
#include <cstring>
#include <variant>

#include "textio/output_editing.h"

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

bool all_blank(std::string_view text) noexcept {
  for (const char c : text) {
    if (c != ' ') return false;
  }
  return true;
}

// Edits every field; or, given the record of a line without values, starts
// from a copy of it and edits only the fields whose value is not the one
// that record holds (a real +0, an integer 0, a blank text): the same
// characters, without editing the same zero again, as most of a
// short-format line's fields are.
int edit_fields(const ListLine& line, char* record, const char* blank) noexcept {
  if (blank != nullptr) std::memcpy(record, blank, list_record_columns);
  std::size_t at = 0;
  std::size_t value = 0;
  int overflowed = -1;
  for (const textio::FieldCode& code : deck::line_list_layout) {
    char* const out = record + at;
    switch (code.kind) {
      case textio::FieldKind::skip:
        if (blank == nullptr) std::memset(out, ' ', code.width);
        break;
      case textio::FieldKind::real: {
        const float v = real_value(line, value);
        const bool as_blank = blank != nullptr && v == 0.0F && !std::signbit(v);
        if (!as_blank && !textio::edit_fixed(v, code.width, code.digits, out) && overflowed < 0)
          overflowed = static_cast<int>(value);
        ++value;
        break;
      }
      case textio::FieldKind::integer: {
        const std::int32_t v = integer_value(line, value);
        if (!(blank != nullptr && v == 0) && !textio::edit_integer(v, code.width, out) && overflowed < 0)
          overflowed = static_cast<int>(value);
        ++value;
        break;
      }
      case textio::FieldKind::text: {
        const std::string_view v = text_value(line, value);
        if (!(blank != nullptr && v.size() == code.width && all_blank(v))) textio::edit_text(v, code.width, out);
        ++value;
        break;
      }
      default:
        break;  // the layout has no literals, record ends or $
    }
    at += code.width;
  }
  return overflowed;
}

struct BlankRecord {
  std::array<char, list_record_columns> chars{};
  BlankRecord() noexcept { edit_fields(ListLine{}, chars.data(), nullptr); }
};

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

int edit_list_record(const ListLine& line, std::span<char, list_record_columns> record) noexcept {
  static const BlankRecord blank;
  return edit_fields(line, record.data(), blank.chars.data());
}

std::string_view list_field_name(int index) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < field_names.size()
             ? field_names[static_cast<std::size_t>(index)]
             : std::string_view{};
}

}  // namespace ewdeck::tools
