#include "textio/console_answers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "textio/real_conversion.h"

namespace ewdeck::textio {

namespace {

// A carriage return counts as a blank: an answer line may still hold one when
// it was typed with a stray return, and it should not turn a number into an error.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
constexpr bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_exponent_letter(char c) {
  const char u = upper(c);
  return u == 'E' || u == 'D' || u == 'Q';
}

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) { return upper(a) == upper(b); });
}

// A number taken apart: value = sign * digits * 10^exponent10.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  std::int64_t exponent10 = 0;
  bool has_point = false;
  bool has_letter = false;         // E, D or Q
  bool has_sign_exponent = false;  // 1+2: a sign directly after the mantissa
};

// Splits a number token under the answer grammar: [sign] mantissa [exponent].
// Characters that can never stand where they are give syntax_error. Tokens
// made only of characters a number may hold, but that are not complete
// numbers (a lone sign, a lone point, "1e" or "1+" without exponent digits),
// give conversion_error: they are malformed numbers rather than foreign text,
// and no digit is invented for them, so the run stops instead of reading zero.
FreeFormStatus split_number(std::string_view token, DecimalNumber& number) {
  std::size_t i = 0;
  if (i < token.size() && is_sign(token[i])) number.negative = token[i++] == '-';

  std::size_t mantissa_digits = 0;
  std::int64_t fraction_digits = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (is_digit(c)) {
      number.digits.push_back(c);
      ++mantissa_digits;
      if (number.has_point) ++fraction_digits;
    } else if (c == '.') {
      if (number.has_point) return FreeFormStatus::syntax_error;
      number.has_point = true;
    } else if (is_exponent_letter(c) || is_sign(c)) {
      // An exponent letter before any digit, or a sign before any digit (a
      // second sign, or one after a lone point), cannot belong to a number.
      if (mantissa_digits == 0) return FreeFormStatus::syntax_error;
      break;
    } else {
      return FreeFormStatus::syntax_error;
    }
  }

  bool exponent_negative = false;
  std::int64_t exponent = 0;
  bool has_exponent = false;
  if (i < token.size()) {
    has_exponent = true;
    if (is_exponent_letter(token[i])) {
      number.has_letter = true;
      ++i;
      if (i < token.size() && is_sign(token[i])) exponent_negative = token[i++] == '-';
    } else {
      number.has_sign_exponent = true;
      exponent_negative = token[i++] == '-';
    }
  }
  std::size_t exponent_digits = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (!is_digit(c)) return FreeFormStatus::syntax_error;  // a second letter, sign or point
    exponent = add_exponent_digit(exponent, c - '0');
    ++exponent_digits;
  }

  if (mantissa_digits == 0) return FreeFormStatus::conversion_error;
  if (has_exponent && exponent_digits == 0) return FreeFormStatus::conversion_error;
  number.exponent10 = (exponent_negative ? -exponent : exponent) - fraction_digits;
  return FreeFormStatus::ok;
}

// Inf, Infinity, NaN and NaN(...), in any case, after an optional sign.
bool infinity_or_nan(std::string_view token, float& out) {
  bool negative = false;
  if (!token.empty() && is_sign(token.front())) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  float value = 0.0F;
  if (equals_ignoring_case(token, "inf") || equals_ignoring_case(token, "infinity")) {
    value = std::numeric_limits<float>::infinity();
  } else if (token.size() >= 3 && equals_ignoring_case(token.substr(0, 3), "nan")) {
    const std::string_view rest = token.substr(3);
    const bool payload =
        rest.size() >= 2 && rest.front() == '(' && rest.back() == ')' && rest.find(')') == rest.size() - 1;
    if (!rest.empty() && !payload) return false;
    value = std::numeric_limits<float>::quiet_NaN();
  } else {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

// Text that is no number at all, but a well-formed value of another kind.
// Nothing can convert these into a number, so they are conversion errors.
bool is_foreign_value(std::string_view token) {
  const char first = upper(token.front());
  if (first == '\'' || first == '"') return true;  // quoted text
  if (first == 'T' || first == 'F') return true;   // truth value
  return first == '.' && token.size() > 1 && (upper(token[1]) == 'T' || upper(token[1]) == 'F');
}

// Word tokens (after an optional sign) beginning with I or N: Inf, NaN, or a word like "no".
bool is_word(std::string_view token) {
  if (is_sign(token.front())) token.remove_prefix(1);
  if (token.empty()) return false;
  const char first = upper(token.front());
  return first == 'I' || first == 'N';
}

FreeFormStatus convert_integer(std::string_view token, std::int32_t& out) {
  if (is_foreign_value(token) || is_word(token)) return FreeFormStatus::conversion_error;
  DecimalNumber number;
  if (const FreeFormStatus status = split_number(token, number); status != FreeFormStatus::ok) return status;

  if (!number.has_point && !number.has_letter) {
    if (number.has_sign_exponent) return FreeFormStatus::conversion_error;
    // Plain [sign]digits: from_chars checks the 32-bit range for us.
    std::string_view text = token;
    if (text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return FreeFormStatus::conversion_error;
    out = value;
    return FreeFormStatus::ok;
  }

  // A real typed for an integer is truncated toward zero. Beyond the 32-bit
  // range it is clamped to the nearest end: typed answers like 1e10 for a
  // yes/no question should behave as a large value, not as garbage.
  double value = 0.0;
  if (decimal_to_binary64(number.negative, number.digits, number.exponent10, value) == RealStatus::overflow) {
    value = number.negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  if (!(value < 2147483648.0)) {
    out = highest;
  } else if (!(value > -2147483649.0)) {
    out = lowest;
  } else {
    out = static_cast<std::int32_t>(value);
  }
  return FreeFormStatus::ok;
}

// The powers of ten a float holds exactly (5^10 needs 24 bits).
constexpr std::array<float, 11> exact_float_powers{1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F, 1e6F, 1e7F, 1e8F, 1e9F, 1e10F};

// Most answers (a wavelength, a width, a code) have a few digits and a small
// exponent: their digits make a float exactly, and so does the power of ten,
// so the one multiplication or division rounds the value as the general
// conversion does. False for any other, which that conversion then takes.
bool exact_float(bool negative, std::uint32_t digits, std::int64_t exponent, float& out) noexcept {
  constexpr std::uint32_t exact_limit = std::uint32_t{1} << 24;
  if (digits > exact_limit || exponent < -10 || exponent > 10) return false;
  const float whole = static_cast<float>(digits);
  const float power = exact_float_powers[static_cast<std::size_t>(exponent < 0 ? -exponent : exponent)];
  const float value = exponent < 0 ? whole / power : whole * power;
  out = negative ? -value : value;
  return true;
}

// At most nine digits, so that they fit the 32 bits exact_float reads.
constexpr std::size_t exact_float_digits = 9;

bool exact_float(const DecimalNumber& number, float& out) noexcept {
  if (number.digits.size() > exact_float_digits) return false;
  std::uint32_t digits = 0;
  for (const char c : number.digits) digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
  return exact_float(number.negative, digits, number.exponent10, out);
}

// A token of a sign, digits and at most one point, as nearly every answer is
// written: read in one pass, without copying its digits, into the value
// split_number and exact_float give it. False for any other token, and for
// one exact_float does not take: the general road reads those.
bool plain_decimal(std::string_view token, float& out) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && is_sign(token[i])) negative = token[i++] == '-';
  std::uint32_t digits = 0;
  std::size_t count = 0;
  std::int64_t fraction_digits = 0;
  bool point = false;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (is_digit(c)) {
      if (++count > exact_float_digits) return false;
      digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return count != 0 && exact_float(negative, digits, -fraction_digits, out);
}

FreeFormStatus convert_real(std::string_view token, float& out) {
  if (plain_decimal(token, out)) return FreeFormStatus::ok;
  if (is_foreign_value(token)) return FreeFormStatus::conversion_error;
  if (is_word(token)) return infinity_or_nan(token, out) ? FreeFormStatus::ok : FreeFormStatus::conversion_error;
  DecimalNumber number;
  if (const FreeFormStatus status = split_number(token, number); status != FreeFormStatus::ok) return status;
  float value = 0.0F;
  if (exact_float(number, value)) {
    out = value;
    return FreeFormStatus::ok;
  }
  if (decimal_to_binary32(number.negative, number.digits, number.exponent10, value) == RealStatus::overflow) {
    return FreeFormStatus::conversion_error;
  }
  out = value;
  return FreeFormStatus::ok;
}

FreeFormStatus convert(std::string_view token, const AnswerTarget& target) {
  if (auto* integer = std::get_if<std::int32_t*>(&target)) return convert_integer(token, **integer);
  return convert_real(token, *std::get<float*>(target));
}

// One free-form read: walks the answer lines, serving the targets in order.
// NextLine and LineCut are called as AnswerLines and AnswerLineCut are; a
// read of the console calls its own, with no std::function between.
template <typename NextLine, typename LineCut>
class FreeFormParser {
 public:
  FreeFormParser(const NextLine& next_line, const LineCut& line_cut) : next_line_(next_line), line_cut_(line_cut) {}

  FreeFormStatus parse(std::span<const AnswerTarget> targets) {
    // Every read takes a new line, even one that wants no value.
    if (!fetch()) return FreeFormStatus::end_of_file;
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (repeats_left_ > 0) {
        --repeats_left_;
        if (!repeat_is_null_) {
          if (const FreeFormStatus status = convert(repeated_, targets[t]); status != FreeFormStatus::ok) return status;
        }
        continue;
      }
      const Step step = next_value();
      if (step.status != FreeFormStatus::ok) return step.status;
      if (step.kind == Step::Kind::end_of_read) return FreeFormStatus::ok;
      if (step.kind == Step::Kind::null_value) continue;

      std::string_view token = step.token;
      const std::size_t star = token.find('*');
      if (star == 0) return FreeFormStatus::syntax_error;
      if (star != std::string_view::npos && is_repeat_count(token.substr(0, star))) {
        const std::size_t count = repeat_count(token.substr(0, star), targets.size());
        // A zero count serves no value at all, so it is no answer: an error,
        // like any other text that cannot be read.
        if (count == 0) return FreeFormStatus::syntax_error;
        token.remove_prefix(star + 1);
        repeat_is_null_ = token.empty();
        repeated_.assign(token);
        repeats_left_ = count - 1;
        if (repeat_is_null_) continue;
      }
      if (const FreeFormStatus status = convert(token, targets[t]); status != FreeFormStatus::ok) return status;
    }
    // Whatever is left on the line is dropped with it.
    return FreeFormStatus::ok;
  }

 private:
  struct Step {
    enum class Kind { value, null_value, end_of_read } kind = Kind::value;
    FreeFormStatus status = FreeFormStatus::ok;
    std::string_view token;
  };

  bool fetch() {
    const std::optional<std::string_view> line = next_line_();
    if (!line) return false;
    line_ = *line;
    position_ = 0;
    cut_ = line_cut_();
    return true;
  }

  void skip_blanks() {
    while (position_ < line_.size() && is_blank(line_[position_])) ++position_;
  }

  // Finds what serves the next target: a value token, a null value or the end
  // of the read. The state `after_value_` survives line ends, so a comma at the
  // start of a continuation line is judged by how the previous line ended.
  Step next_value() {
    for (;;) {
      skip_blanks();
      if (position_ == line_.size()) {
        // What follows on a cut line is unknown: it may hold the value.
        if (cut_) return {Step::Kind::value, FreeFormStatus::conversion_error, {}};
        if (!fetch()) return {Step::Kind::value, FreeFormStatus::end_of_file, {}};
        continue;
      }
      const char c = line_[position_];
      if (c == '/') return {Step::Kind::end_of_read, FreeFormStatus::ok, {}};
      if (c == ',') {
        ++position_;
        if (after_value_) {
          after_value_ = false;
          continue;
        }
        return {Step::Kind::null_value, FreeFormStatus::ok, {}};
      }
      const std::size_t start = position_;
      while (position_ < line_.size() && !ends_token(line_[position_])) ++position_;
      if (position_ == line_.size() && cut_) return {Step::Kind::value, FreeFormStatus::conversion_error, {}};
      const std::string_view token = line_.substr(start, position_ - start);
      // Past the token, its blanks and the one comma that separates it.
      skip_blanks();
      after_value_ = true;
      if (position_ < line_.size() && line_[position_] == ',') {
        ++position_;
        after_value_ = false;
      }
      return {Step::Kind::value, FreeFormStatus::ok, token};
    }
  }

  static bool is_repeat_count(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
  }

  // Counts beyond the targets of the read make no difference, so they saturate there.
  static std::size_t repeat_count(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (char c : text) {
      count = count * 10 + static_cast<std::size_t>(c - '0');
      if (count > limit) return limit;
    }
    return count;
  }

  const NextLine& next_line_;
  const LineCut& line_cut_;
  std::string_view line_;
  bool cut_ = false;
  std::size_t position_ = 0;
  bool after_value_ = false;  // a comma here separates rather than stands for a null value
  std::size_t repeats_left_ = 0;
  bool repeat_is_null_ = false;
  std::string repeated_;
};

}  // namespace

FreeFormStatus parse_free_form(const AnswerLines& next_line, std::span<const AnswerTarget> targets,
                               const AnswerLineCut& line_cut) {
  const auto cut = [&line_cut] { return line_cut && line_cut(); };
  FreeFormParser parser(next_line, cut);
  return parser.parse(targets);
}

FreeFormStatus convert_free_form_value(std::string_view token, const AnswerTarget& target) {
  return convert(token, target);
}

FreeFormStatus parse_free_form_line(std::string_view line, std::span<const AnswerTarget> targets) {
  bool given = false;
  const auto next_line = [&]() -> std::optional<std::string_view> {
    if (given) return std::nullopt;
    given = true;
    return line;
  };
  const auto uncut = [] { return false; };
  FreeFormParser parser(next_line, uncut);
  return parser.parse(targets);
}

void read_free_form(Units& units, std::span<const AnswerTarget> targets) {
  // A scripted line known to read as one real is taken as that value: the
  // read of it alone into one real, uncut, would give just that.
  if (targets.size() == 1) {
    if (float* const* real = std::get_if<float*>(targets.data())) {
      if (const std::optional<Units::ScriptedLine> next = units.next_scripted_line();
          next && next->read_as && units.fetched_length(console_input_unit) <= next->line.size()) {
        units.fetch_record(console_input_unit);
        **real = *next->read_as;
        return;
      }
    }
  }
  std::size_t kept = 0;
  const auto lines = [&units, &kept] {
    const std::optional<std::string_view> line = units.fetch_record(console_input_unit);
    if (line) kept = line->size();
    return line;
  };
  const auto line_cut = [&units, &kept] { return units.fetched_length(console_input_unit) > kept; };
  FreeFormParser parser(lines, line_cut);
  switch (parser.parse(targets)) {
    case FreeFormStatus::ok:
      return;
    case FreeFormStatus::end_of_file:
      units.fail(ErrorNumber::end_of_file, console_input_unit);
    case FreeFormStatus::syntax_error:
      units.fail(ErrorNumber::list_directed_syntax, console_input_unit);
    case FreeFormStatus::conversion_error:
      units.fail(ErrorNumber::input_conversion, console_input_unit);
  }
}

void read_whole_line(Units& units, std::span<char> variable) {
  const std::optional<std::string_view> line = units.fetch_record(console_input_unit);
  if (!line) units.fail(ErrorNumber::end_of_file, console_input_unit);
  const std::size_t n = std::min(line->size(), variable.size());
  std::copy_n(line->begin(), n, variable.begin());
  std::fill(variable.begin() + static_cast<std::ptrdiff_t>(n), variable.end(), ' ');
}

}  // namespace ewdeck::textio
