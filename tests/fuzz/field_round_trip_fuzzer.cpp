// Field output then input: values written with one of the deck's or the
// journal's field lists and read back with the same list.
//
// Input: one byte choosing the list, then the values (reals as raw binary32
// bits, so NaNs, infinities and subnormals all occur; texts of a chosen length).
//
// Properties:
//  - the statement makes exactly one record, with its line end, exactly as
//    wide as the list's columns;
//  - each integer reads back as itself when its digits fit, and a field of
//    asterisks (a conversion error) when they do not;
//  - each real reads back as the binary32 value nearest to its exact value
//    rounded to d decimals, half to even (printf's rounding, not the record
//    layer's), or as the same infinity or a NaN; one that does not fit its
//    columns is asterisks and a conversion error;
//  - each text reads back as the text the A editing rules give.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck/deck_records.h"
#include "fuzz_check.h"
#include "textio/field_list.h"
#include "textio/input_editing.h"
#include "textio/output_editing.h"

namespace {

using ewdeck::textio::FieldKind;
using ewdeck::textio::FieldList;

constexpr std::array<FieldList, 12> written_lists = {
    ewdeck::deck::whole_card,    ewdeck::deck::keyword,       ewdeck::deck::velocity_record,
    ewdeck::deck::grid_record,   ewdeck::deck::line_header,   ewdeck::deck::line_record_a,
    ewdeck::deck::line_record_b, ewdeck::deck::journal_real,  ewdeck::deck::journal_energy,
    ewdeck::deck::journal_index, ewdeck::deck::journal_alpha, ewdeck::deck::keyword,
};

// What a real field should read back as; nothing when it must be asterisks.
struct ExpectedReal {
  bool fits = false;
  float value = 0.0F;
};

ExpectedReal expected_real(float x, unsigned width, unsigned digits) {
  if (std::isnan(x)) return {width >= 3, x};
  const bool negative = std::signbit(x) && x != 0.0F;
  if (std::isinf(x)) return {width >= (negative ? 4U : 3U), x};
  char magnitude[128];
  std::snprintf(magnitude, sizeof magnitude, "%.*f", static_cast<int>(digits), static_cast<double>(std::fabs(x)));
  std::string text = std::string(negative ? "-" : "") + magnitude;
  if (digits == 0) text += '.';
  bool fits = text.size() <= width;
  // One column short with a zero integer part: the zero goes.
  if (!fits && text.size() == width + 1U && std::string_view(magnitude).starts_with("0.")) fits = true;
  return {fits, std::strtof(text.c_str(), nullptr)};
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const FieldList fields = written_lists[provider.ConsumeIntegralInRange<std::size_t>(0, written_lists.size() - 1)];

  std::vector<ewdeck::textio::OutValue> values;
  std::vector<std::string> texts;  // the values' storage; reserved so views stay put
  texts.reserve(fields.size());
  std::size_t width = 0;
  for (const ewdeck::textio::FieldCode& code : fields) {
    switch (code.kind) {
      case FieldKind::integer:
        values.emplace_back(provider.ConsumeIntegral<std::int32_t>());
        break;
      case FieldKind::real:
        values.emplace_back(std::bit_cast<float>(provider.ConsumeIntegral<std::uint32_t>()));
        break;
      case FieldKind::text: {
        // The program writes 4-, 10-, 56- and 80-character variables; any length will do.
        const std::size_t length = provider.ConsumeIntegralInRange<std::size_t>(1, 96);
        std::string text = provider.ConsumeBytesAsString(length);
        text.resize(length, ' ');
        texts.push_back(std::move(text));
        values.emplace_back(std::string_view(texts.back()));
        break;
      }
      default:
        break;
    }
    width += code.kind == FieldKind::text && code.width == 0 ? texts.back().size() : code.width;
  }

  const ewdeck::textio::EditedStatement edited = ewdeck::textio::edit_statement(fields, values);
  FUZZ_CHECK(edited.status != ewdeck::textio::WriteStatus::type_mismatch);
  FUZZ_CHECK(edited.records.size() == 1);
  FUZZ_CHECK(edited.records.front().line_end);
  const std::string& record = edited.records.front().chars;
  FUZZ_CHECK(record.size() == width);

  // Read back one field at a time, so that a field of asterisks (an error)
  // does not hide the fields after it.
  std::size_t column = 0;
  std::size_t next = 0;
  for (const ewdeck::textio::FieldCode& code : fields) {
    if (code.kind == FieldKind::skip) {
      FUZZ_CHECK(record.substr(column, code.width) == std::string(code.width, ' '));
      column += code.width;
      continue;
    }
    if (!code.consumes_value()) continue;
    const ewdeck::textio::OutValue& value = values[next++];
    const ewdeck::textio::FieldCode single[] = {code};
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
      const std::string_view field = std::string_view(record).substr(column, code.width);
      std::int32_t back = 0;
      const ewdeck::textio::InTarget target[] = {&back};
      const auto status = ewdeck::textio::decode_record(field, single, target);
      const bool fits = std::to_string(*integer).size() <= code.width;
      FUZZ_CHECK(fits == status.ok());
      FUZZ_CHECK(fits ? back == *integer : field == std::string(code.width, '*'));
      column += code.width;
    } else if (const auto* real = std::get_if<float>(&value)) {
      const std::string_view field = std::string_view(record).substr(column, code.width);
      float back = 0.0F;
      const ewdeck::textio::InTarget target[] = {&back};
      const auto status = ewdeck::textio::decode_record(field, single, target);
      const ExpectedReal expected = expected_real(*real, code.width, code.digits);
      FUZZ_CHECK(expected.fits == status.ok());
      if (!expected.fits) {
        FUZZ_CHECK(field == std::string(code.width, '*'));
      } else if (std::isnan(expected.value)) {
        FUZZ_CHECK(std::isnan(back));
      } else {
        FUZZ_CHECK(same_bits(back, expected.value));
      }
      column += code.width;
    } else {
      const std::string_view text = std::get<std::string_view>(value);
      const std::size_t field_width = code.width == 0 ? text.size() : code.width;
      std::string back(text.size(), '?');
      const ewdeck::textio::InTarget target[] = {std::span<char>(back)};
      const auto status =
          ewdeck::textio::decode_record(std::string_view(record).substr(column, field_width), single, target);
      FUZZ_CHECK(status.ok());
      const std::string expected = field_width >= text.size() ? std::string(text)
                                                              : std::string(text.substr(0, field_width)) +
                                                                    std::string(text.size() - field_width, ' ');
      FUZZ_CHECK(back == expected);
      column += field_width;
    }
  }
  FUZZ_CHECK(column == record.size());
  return 0;
}
