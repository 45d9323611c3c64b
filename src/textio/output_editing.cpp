#include "textio/output_editing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "textio/fixed_digits.h"

namespace ewdeck::textio {
namespace {

// The one place a field that does not fit is handled: w asterisks, and the
// caller learns (through the false) that the statement overflowed.
bool overflow(unsigned width, char* out) noexcept {
  std::fill_n(out, width, '*');
  return false;
}

// Right-aligns `text` in `width` columns; the caller has checked that it fits.
bool place_right(std::string_view text, unsigned width, char* out) noexcept {
  const std::size_t blanks = width - text.size();
  std::fill_n(out, blanks, ' ');
  std::copy(text.begin(), text.end(), out + blanks);
  return true;
}

bool fits(std::string_view text, unsigned width) noexcept { return text.size() <= width; }

// "00" to "99": the digits are laid out two at a time, one division for both.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of `value` ending just before `end` (at least one, no
// leading zero); returns where they begin.
template <typename Unsigned>
char* digits_before(char* end, Unsigned value) noexcept {
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    *--end = digit_pairs[pair + 1];
    *--end = digit_pairs[pair];
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Sign, at most 39 integer digits of the largest float, the point, and
// max_fraction_digits fraction digits.
constexpr std::size_t fixed_buffer_size = 1 + 39 + 1 + max_fraction_digits + 8;

}  // namespace

bool edit_integer(std::int32_t value, unsigned width, char* out) noexcept {
  // The digits from the last one back, then "-" for a negative (never "+");
  // the magnitude is taken unsigned, so INT32_MIN needs no case of its own.
  char text[12];
  char* const text_end = text + sizeof text;
  char* p = text_end;
  const std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  p = digits_before(p, magnitude);
  if (value < 0) *--p = '-';
  const std::string_view digits(p, static_cast<std::size_t>(text_end - p));
  return fits(digits, width) ? place_right(digits, width, out) : overflow(width, out);
}

bool edit_fixed(float value, unsigned width, unsigned digits, char* out) noexcept {
  std::uint64_t units = 0;
  if (!fixed_units(std::fabs(value), digits, units)) return edit_fixed_general(value, width, digits, out);
  // The field from its last column back: the fraction digits, the point
  // (written even with no fraction digits), the whole part (at least a 0),
  // and the sign, which follows the value, not the rounded digits.
  char text[40];
  char* const text_end = text + sizeof text;
  char* p = text_end;
  unsigned fraction_left = digits;
  for (; fraction_left >= 2; fraction_left -= 2) {
    const auto pair = static_cast<std::size_t>(units % 100) * 2;
    units /= 100;
    *--p = digit_pairs[pair + 1];
    *--p = digit_pairs[pair];
  }
  if (fraction_left != 0) {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  *--p = '.';
  char* const point = p;
  // Most values' digits fit 32 bits, whose divisions are the cheaper ones.
  p = units <= 0xFFFFFFFFU ? digits_before(p, static_cast<std::uint32_t>(units)) : digits_before(p, units);
  const bool zero_whole = point - p == 1 && *p == '0';
  const bool negative = std::signbit(value) && value != 0.0f;  // a zero of either sign has no "-"
  if (negative) *--p = '-';
  const auto length = static_cast<std::size_t>(text_end - p);
  if (length <= width) return place_right(std::string_view(p, length), width, out);
  // One column short and a zero whole part: that "0" is the column we can spare.
  if (length == std::size_t{width} + 1 && zero_whole) {
    if (negative) *out++ = '-';
    std::copy(point, text_end, out);
    return true;
  }
  return overflow(width, out);
}

bool edit_fixed_general(float value, unsigned width, unsigned digits, char* out) noexcept {
  if (std::isnan(value)) {
    constexpr std::string_view nan_text = "NaN";
    return fits(nan_text, width) ? place_right(nan_text, width, out) : overflow(width, out);
  }
  const bool negative = std::signbit(value) && value != 0.0f;  // a zero of either sign has no "-"
  if (std::isinf(value)) {
    const std::string_view full = negative ? "-Infinity" : "Infinity";
    const std::string_view brief = negative ? "-Inf" : "Inf";
    if (fits(full, width)) return place_right(full, width, out);
    if (fits(brief, width)) return place_right(brief, width, out);
    return overflow(width, out);
  }
  if (digits > max_fraction_digits) return overflow(width, out);

  // The digits are rounded from the exact binary32 value, ties to even; we only lay them out.
  // The sign is ours, because it follows the value, not the rounded digits.
  char text[fixed_buffer_size];
  std::size_t length = 0;
  if (negative) text[length++] = '-';
  const std::size_t magnitude_start = length;
  const auto [end, ec] = fixed_digits(text + length, text + sizeof text - 1, std::fabs(value), digits);
  if (ec != std::errc{}) return overflow(width, out);
  length = static_cast<std::size_t>(end - text);
  if (digits == 0) text[length++] = '.';  // the point is written even with no fraction digits

  std::string_view field(text, length);
  if (fits(field, width)) return place_right(field, width, out);
  // One column short and a zero integer part: that "0" is the column we can spare.
  if (field.size() == std::size_t{width} + 1 && text[magnitude_start] == '0' && text[magnitude_start + 1] == '.') {
    std::memmove(text + magnitude_start, text + magnitude_start + 1, length - magnitude_start - 1);
    field = std::string_view(text, length - 1);
    return place_right(field, width, out);
  }
  return overflow(width, out);
}

void edit_text(std::string_view value, unsigned width, char* out) noexcept {
  if (width > value.size()) {
    const std::size_t blanks = width - value.size();
    std::fill_n(out, blanks, ' ');
    std::copy(value.begin(), value.end(), out + blanks);
  } else {
    std::copy_n(value.begin(), width, out);
  }
}

namespace {

// The record a statement is building: blank-filled, with the columns passed
// (position) and the columns it will have when written (extent). The
// characters live in storage the caller keeps, so that a run's writes reuse
// one buffer instead of allocating a string for every record.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::string& chars) : chars_(chars) {}

  // The `width` columns after the position, now part of the record. The
  // storage only grows (and so is resized only while it is still short);
  // columns skipped on the way are blanked here, as the editors write every
  // column they are given.
  char* place(std::size_t width) {
    const std::size_t end = position_ + width;
    if (chars_.size() < end) chars_.resize(std::max(end, 2 * chars_.size()));
    if (position_ > extent_)
      std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(extent_),
                chars_.begin() + static_cast<std::ptrdiff_t>(position_), ' ');
    char* columns = chars_.data() + position_;
    position_ = end;
    extent_ = end;
    return columns;
  }

  // nX only moves: the skipped columns count only if something lands after them.
  void skip(std::size_t columns) { position_ += columns; }

  // The record's characters, valid until the next record is begun.
  std::string_view finish() const { return std::string_view(chars_.data(), extent_); }

  // Empty again for the next record.
  void restart() {
    position_ = 0;
    extent_ = 0;
  }

 private:
  std::string& chars_;
  std::size_t position_ = 0;
  std::size_t extent_ = 0;
};

bool value_fits_code(const OutValue& value, FieldKind kind) noexcept {
  switch (kind) {
    case FieldKind::integer:
      return std::holds_alternative<std::int32_t>(value);
    case FieldKind::real:
      return std::holds_alternative<float>(value);
    case FieldKind::text:
      return std::holds_alternative<std::string_view>(value);
    default:
      return false;
  }
}

// Edits one value into its field; false when a numeric field overflowed.
bool edit_value(RecordBuilder& record, const FieldCode& code, const OutValue& value) {
  switch (code.kind) {
    case FieldKind::integer:
      return edit_integer(std::get<std::int32_t>(value), code.width, record.place(code.width));
    case FieldKind::real:
      return edit_fixed(std::get<float>(value), code.width, code.digits, record.place(code.width));
    case FieldKind::text: {
      const std::string_view text = std::get<std::string_view>(value);
      if (code.width == 0) {  // A: exactly as wide as its variable, trailing blanks included
        std::copy(text.begin(), text.end(), record.place(text.size()));
      } else {
        edit_text(text, code.width, record.place(code.width));
      }
      return true;
    }
    default:
      return true;
  }
}

enum class PassEnd { list_end, no_value_left, mismatch };

// One reading of the field list, from its first code; each record completed
// goes to sink(chars, line_end).
template <typename Sink>
PassEnd edit_pass(FieldList fields, std::span<const OutValue> values, std::size_t& next_value, RecordBuilder& record,
                  WriteStatus& status, bool& no_line_end, Sink& sink) {
  for (const FieldCode& code : fields) {
    if (code.consumes_value()) {
      if (next_value == values.size()) return PassEnd::no_value_left;
      const OutValue& value = values[next_value];
      if (!value_fits_code(value, code.kind)) return PassEnd::mismatch;
      ++next_value;
      if (!edit_value(record, code, value)) status = WriteStatus::conversion_overflow;
      continue;
    }
    switch (code.kind) {
      case FieldKind::literal: {
        char* columns = record.place(code.literal.size());
        std::copy(code.literal.begin(), code.literal.end(), columns);
        break;
      }
      case FieldKind::skip:
        record.skip(code.width);
        break;
      case FieldKind::end_record:
        sink(record.finish(), true);
        record.restart();
        break;
      case FieldKind::no_line_end:
        no_line_end = true;
        break;
      default:
        break;
    }
  }
  return PassEnd::list_end;
}

// The statement's records handed to sink(chars, line_end) in order, as they
// are completed; on a type mismatch the unfinished record is dropped.
template <typename Sink>
WriteStatus edit_records(FieldList fields, std::span<const OutValue> values, std::string& storage, Sink&& sink) {
  WriteStatus status = WriteStatus::ok;
  RecordBuilder record(storage);
  std::size_t next_value = 0;
  bool no_line_end = false;
  // A list with no data code could never use the values, so it is carried out once.
  const bool consumes_values =
      std::any_of(fields.begin(), fields.end(), [](const FieldCode& code) { return code.consumes_value(); });

  for (;;) {
    const PassEnd end = edit_pass(fields, values, next_value, record, status, no_line_end, sink);
    if (end == PassEnd::mismatch) return WriteStatus::type_mismatch;
    if (end == PassEnd::no_value_left || next_value == values.size() || !consumes_values) break;
    // Values left at the end of the list: it is read again from its start, on a new record.
    sink(record.finish(), true);
    record.restart();
  }
  sink(record.finish(), !no_line_end);
  return status;
}

}  // namespace

EditedStatement edit_statement(FieldList fields, std::span<const OutValue> values) {
  EditedStatement result;
  std::string storage;
  result.status = edit_records(fields, values, storage, [&result](std::string_view chars, bool line_end) {
    result.records.push_back(EditedRecord{std::string(chars), line_end});
  });
  return result;
}

WriteStatus write_record(Units& units, int unit, FieldList fields, std::span<const OutValue> values) {
  // With no value nothing can overflow or mismatch, so a prompt to a console
  // that drops it needs no editing at all.
  if (values.empty() && units.discards_records(unit)) return WriteStatus::ok;
  // Every write of the thread edits in this one buffer: no allocation per record.
  thread_local std::string storage;
  const WriteStatus status =
      edit_records(fields, values, storage,
                   [&units, unit](std::string_view chars, bool line_end) { units.put_record(unit, chars, line_end); });
  if (status == WriteStatus::type_mismatch) units.fail(ErrorNumber::type_mismatch, unit);
  return status;
}

WriteStatus write_text(std::span<char> variable, FieldList fields, std::span<const OutValue> values) {
  const EditedStatement edited = edit_statement(fields, values);
  std::fill(variable.begin(), variable.end(), ' ');
  if (!edited.records.empty()) {
    const std::string& chars = edited.records.front().chars;
    std::copy_n(chars.begin(), std::min(chars.size(), variable.size()), variable.begin());
  }
  return edited.status;
}

}  // namespace ewdeck::textio
