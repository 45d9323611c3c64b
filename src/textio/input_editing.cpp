#include "textio/input_editing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <limits>

#include "textio/real_conversion.h"

namespace ewdeck::textio {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_leading_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool is_exponent_letter(char c) noexcept {
  const char l = lower(c);
  return l == 'e' || l == 'd' || l == 'q';
}

// The rest of a real field that starts with a letter: one of the words for
// infinity or NaN, blanks ignored as everywhere else in a numeric field.
bool decode_real_word(std::string_view rest, bool negative, float& out) noexcept {
  std::array<char, 8> word{};
  std::size_t n = 0;
  for (const char c : rest) {
    if (c == ' ') continue;
    if (n == word.size()) return false;
    word[n++] = lower(c);
  }
  const std::string_view text(word.data(), n);
  if (text == "inf" || text == "infinity") {
    out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return true;
  }
  if (text == "nan") {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  return false;
}

// A field that was written too narrow for its value is all asterisks.
bool all_asterisks(std::string_view field) noexcept {
  bool any = false;
  for (const char c : field) {
    if (c == ' ') continue;
    if (c != '*') return false;
    any = true;
  }
  return any;
}

// A refusal at `stop`, with the character there unless it is the field's end.
// Out of line, so that the walks need not keep the character for it.
[[gnu::cold, gnu::noinline]] FieldResult refused(const char* stop, const char* end, DecodeError error) noexcept {
  return {error, stop != end ? *stop : '\0', stop};
}

// Why an integer field stops at *stop, which no rule takes. Only refusals come
// here, out of line: the walk keeps its registers (and its one flag for
// sign-or-digits) as if there were no reasons to give.
[[gnu::cold, gnu::noinline]] FieldResult refused_integer(const char* stop, const char* end,
                                                         bool signed_or_digits) noexcept {
  const char c = *stop;
  if (c == '+' || c == '-') {
    // A sign is refused only after a sign or digits, so something other than
    // a blank stands before it: the digits end there, or the one sign does.
    assert(signed_or_digits);
    const char* before = stop - 1;
    while (*before == ' ') --before;
    return refused(stop, end, is_digit(*before) ? DecodeError::sign_after_digits : DecodeError::second_sign);
  }
  if (c == '.') return refused(stop, end, DecodeError::point_in_integer);
  // Before the first asterisk of an all-asterisk field there are only blanks.
  if (c == '*' && !signed_or_digits && all_asterisks(std::string_view(stop, static_cast<std::size_t>(end - stop)))) {
    return refused(stop, end, DecodeError::overflowed_field);
  }
  return refused(stop, end, DecodeError::stray_character);
}

// Why a real field stops at *stop: not a digit, point or sign, no exponent
// letter where one may stand, nor the start of a word. Out of line as above.
[[gnu::cold, gnu::noinline]] FieldResult refused_real(const char* stop, const char* end, bool at_start) noexcept {
  const char c = *stop;
  // At the start only blanks came after the leading white space.
  if (c == '*' && at_start && all_asterisks(std::string_view(stop, static_cast<std::size_t>(end - stop)))) {
    return refused(stop, end, DecodeError::overflowed_field);
  }
  // Only outside the mantissa does an exponent letter come here.
  if (is_exponent_letter(c)) return refused(stop, end, DecodeError::second_exponent_letter);
  if (c == '\t') return refused(stop, end, DecodeError::tab_after_first_character);
  // Other control characters after the first character, asterisks, other letters.
  return refused(stop, end, DecodeError::stray_character);
}

// Writes a text field of width `width` (the characters the record holds of it
// are `field`, the rest counts as blanks) into a variable of its own length.
void assign_text(std::string_view field, std::size_t width, std::span<char> variable) noexcept {
  const std::size_t length = variable.size();
  // A field wider than the variable keeps its rightmost characters.
  const std::size_t offset = width > length ? width - length : 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t source = offset + i;
    variable[i] = source < width && source < field.size() ? field[source] : ' ';
  }
}

// The characters of a field of `width` columns from `position`, as far as the record holds them.
std::string_view cut(std::string_view record, std::size_t position, std::size_t width) noexcept {
  if (position >= record.size()) return {};
  return record.substr(position, width);
}

constexpr FieldResult mismatched{DecodeError::variable_mismatch, '\0', nullptr};

// A refusal of the field that record[position] starts, the `variable`-th of
// the list, in the record's terms.
[[gnu::cold, gnu::noinline]] RecordResult refused_field(std::size_t variable, std::size_t position,
                                                        std::string_view field, FieldResult why) noexcept {
  RecordResult result;
  result.first_column = position + 1;
  // Field lists are tables of a few dozen codes; should one ever name more
  // variables than this, the index saturates rather than wraps.
  result.variable =
      static_cast<std::uint32_t>(std::min<std::size_t>(variable, std::numeric_limits<std::uint32_t>::max()));
  // A field is cut at its code's width, which is 16 bits.
  result.width = static_cast<std::uint16_t>(field.size());
  result.error = why.error;
  result.character = why.character;
  return result;
}

}  // namespace

FieldResult decode_integer(std::string_view field, std::int32_t& out) noexcept {
  // The magnitude of the most negative value; anything beyond is out of range for either sign.
  constexpr std::uint64_t limit = std::uint64_t{1} << 31;
  const char* const end = field.data() + field.size();
  bool negative = false;
  bool signed_or_digits = false;
  std::uint64_t magnitude = 0;
  for (const char& c : field) {
    if (c == ' ') continue;
    if (is_digit(c)) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      if (magnitude > limit) return refused(&c, end, DecodeError::integer_out_of_range);
      signed_or_digits = true;
    } else if ((c == '+' || c == '-') && !signed_or_digits) {
      negative = c == '-';
      signed_or_digits = true;
    } else {
      return refused_integer(&c, end, signed_or_digits);
    }
  }
  if (!negative && magnitude == limit) return refused(end, end, DecodeError::integer_out_of_range);
  out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                 : static_cast<std::int32_t>(magnitude);
  return {};
}

FieldResult decode_real(std::string_view field, unsigned digits, float& out) noexcept {
  const char* const end = field.data() + field.size();
  const char* next = field.data();
  while (next != end && is_leading_space(*next)) ++next;

  // Where the scan stands; blanks are skipped in every state.
  enum class At { start, signed_start, mantissa, exponent_letter, exponent_sign, exponent_digits };
  At at = At::start;
  bool negative = false;
  bool point = false;
  std::size_t fraction_digits = 0;
  bool exponent_negative = false;
  std::int64_t exponent = 0;

  // Mantissa digits without the point; a field is at most max_field_width wide.
  std::array<char, max_field_width + 1> mantissa;
  std::size_t mantissa_size = 0;

  for (; next != end; ++next) {
    const char c = *next;
    if (c == ' ') continue;
    const bool in_mantissa = at == At::start || at == At::signed_start || at == At::mantissa;
    if (is_digit(c)) {
      if (in_mantissa) {
        at = At::mantissa;
        if (mantissa_size == mantissa.size()) return refused(next, end, DecodeError::too_many_digits);
        mantissa[mantissa_size++] = c;
        if (point) ++fraction_digits;
      } else {
        at = At::exponent_digits;
        exponent = add_exponent_digit(exponent, c - '0');
      }
    } else if (c == '.') {
      if (point || !in_mantissa) {
        return refused(next, end, in_mantissa ? DecodeError::second_point : DecodeError::point_in_exponent);
      }
      point = true;
      at = At::mantissa;
    } else if (c == '+' || c == '-') {
      if (at == At::start) {
        negative = c == '-';
        at = At::signed_start;
      } else if (at == At::mantissa || at == At::exponent_letter) {
        // 1.5-2: a sign straight after the mantissa starts the exponent.
        exponent_negative = c == '-';
        at = At::exponent_sign;
      } else if (at == At::signed_start) {
        return refused(next, end, DecodeError::second_sign);
      } else {
        return refused(next, end,
                       at == At::exponent_sign ? DecodeError::second_exponent_sign : DecodeError::sign_inside_exponent);
      }
    } else if (in_mantissa && is_exponent_letter(c)) {
      at = At::exponent_letter;
    } else if ((at == At::start || at == At::signed_start) && (lower(c) == 'i' || lower(c) == 'n')) {
      if (decode_real_word(std::string_view(next, static_cast<std::size_t>(end - next)), negative, out)) return {};
      return refused(next, end, DecodeError::not_a_number_word);
    } else {
      return refused_real(next, end, at == At::start);
    }
  }

  if (mantissa_size == 0) {
    out = 0.0F;
    return {};
  }
  // Without a point the field's last `digits` digits are the decimals.
  const std::int64_t decimals = static_cast<std::int64_t>(point ? fraction_digits : digits);
  const std::int64_t exponent10 = (exponent_negative ? -exponent : exponent) - decimals;
  float value = 0.0F;
  if (decimal_to_binary32(negative, std::string_view(mantissa.data(), mantissa_size), exponent10, value) !=
      RealStatus::ok) {
    return refused(end, end, DecodeError::real_out_of_range);
  }
  out = value;
  return {};
}

RecordResult decode_record(std::string_view record, FieldList fields, std::span<const InTarget> targets) noexcept {
  std::size_t position = 0;  // column - 1; may lie beyond the record after nX
  std::size_t next = 0;
  for (const FieldCode& code : fields) {
    if (code.kind == FieldKind::skip) {
      position += code.width;
      continue;
    }
    // Literals, record ends and $ belong to output lists only.
    if (!code.consumes_value()) continue;
    if (next == targets.size()) break;
    const InTarget& target = targets[next++];

    if (code.kind == FieldKind::text) {
      auto* const variable = std::get_if<std::span<char>>(&target);
      assert(variable != nullptr && "A field into a non-text variable");
      if (variable == nullptr) return refused_field(next - 1, position, cut(record, position, code.width), mismatched);
      const std::size_t width = code.width == 0 ? variable->size() : code.width;
      assign_text(cut(record, position, width), width, *variable);
      position += width;
      continue;
    }

    // A numeric field ends early at a comma, which it consumes.
    const std::size_t start = position;
    std::string_view field = cut(record, position, code.width);
    const std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      position += comma + 1;
    } else {
      position += code.width;
    }

    FieldResult result;
    if (code.kind == FieldKind::integer) {
      auto* const variable = std::get_if<std::int32_t*>(&target);
      assert(variable != nullptr && "I field into a non-integer variable");
      result = variable != nullptr ? decode_integer(field, **variable) : mismatched;
    } else {
      auto* const variable = std::get_if<float*>(&target);
      assert(variable != nullptr && "F field into a non-real variable");
      result = variable != nullptr ? decode_real(field, code.digits, **variable) : mismatched;
    }
    if (!result) return refused_field(next - 1, start, field, result);
  }
  return {};
}

ReadOutcome read_record(Units& units, int unit, FieldList fields, std::span<const InTarget> targets,
                        AtEndOfFile at_end) {
  const std::optional<std::string_view> record = units.fetch_record(unit);
  if (!record) {
    if (at_end == AtEndOfFile::report) return ReadOutcome::end_of_file;
    units.fail(ErrorNumber::end_of_file, unit);
  }
  if (!decode_record(*record, fields, targets)) units.fail(ErrorNumber::input_conversion, unit);
  return ReadOutcome::done;
}

void read_fields(Units& units, int unit, std::string_view record, FieldList fields, std::span<const InTarget> targets) {
  if (!decode_record(record, fields, targets)) units.fail(ErrorNumber::input_conversion, unit);
}

}  // namespace ewdeck::textio
