#include "tools/convert/list_record.h"

#include <variant>

#include "textio/output_editing.h"

namespace ewdeck::tools {

namespace {
constexpr std::array<std::string_view, 25> field_names = {
    "WL",   "GFLOG", "CODE", "E",  "XJ",   "LABEL", "EP",     "XJP",    "LABELP", "GAMMAR", "GAMMAS",   "GAMMAW", "REF",
    "NBLO", "NBUP",  "ISO1", "X1", "ISO2", "X2",    "OTHER1", "OTHER2", "LANDE",  "LANDEG", "ISOSHIFT", "ALPHA"};
constexpr std::string_view ten_blanks = "          ";

std::string_view text_of(const std::array<char, 10>& text) noexcept { return {text.data(), text.size()}; }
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
  const std::array<textio::OutValue, 25> values = list_values(line);
  std::size_t at = 0;
  int value = 0;
  int overflowed = -1;
  for (const textio::FieldCode& code : deck::line_list_layout) {
    char* const out = record.data() + at;
    switch (code.kind) {
      case textio::FieldKind::skip:
        for (std::size_t i = 0; i < code.width; ++i) out[i] = ' ';
        break;
      case textio::FieldKind::real:
        if (!textio::edit_fixed(std::get<float>(values[static_cast<std::size_t>(value)]), code.width, code.digits,
                                out) &&
            overflowed < 0)
          overflowed = value;
        ++value;
        break;
      case textio::FieldKind::integer:
        if (!textio::edit_integer(std::get<std::int32_t>(values[static_cast<std::size_t>(value)]), code.width, out) &&
            overflowed < 0)
          overflowed = value;
        ++value;
        break;
      case textio::FieldKind::text:
        textio::edit_text(std::get<std::string_view>(values[static_cast<std::size_t>(value)]), code.width, out);
        ++value;
        break;
      default:
        break;  // the layout has no literals, record ends or $
    }
    at += code.width;
  }
  return overflowed;
}

std::string_view list_field_name(int index) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < field_names.size()
             ? field_names[static_cast<std::size_t>(index)]
             : std::string_view{};
}

}  // namespace ewdeck::tools
