// Free-form answers: any console input read by a sequence of reads, each into
// a mix of integer and real variables.
//
// Input: the console input, then (from the end, as FuzzedDataProvider takes
// them) the number of reads, per read its variables, and the block size the
// record reader fills its buffer by (small blocks put records across refills).
// The answer lines come from the record reader on a memory file; a Units
// console would allocate its full-size read buffer on every input.
//
// Properties, each against a literal reading of the answer rules below:
//  - the lines are those the record rules give;
//  - a read ends with values, nulls, a slash, or end of input (24), a
//    syntax error (59) or a conversion error (64);
//  - exactly the variables the answer gives a value are assigned, with the
//    value the number rules give; every other variable keeps its value;
//  - a read that the rules accept is accepted, one they refuse is refused.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "reference_decoding.h"
#include "textio/console_answers.h"
#include "textio/io_error.h"
#include "textio/record_reader.h"

namespace {

using ewdeck::textio::ErrorNumber;

constexpr std::size_t max_variables = 7;

// The console input as the answer rules see it: lines ending at a line feed,
// one carriage return before it dropped, a last line without line feed, and
// a line holding only 0x1A read as the end of the input.
class Lines {
 public:
  explicit Lines(std::string_view input) : input_(input) {}
  std::optional<std::string_view> next() {
    if (at_ == input_.size()) return std::nullopt;
    const std::size_t end = std::min(input_.find('\n', at_), input_.size());
    std::string_view line = input_.substr(at_, end - at_);
    at_ = end == input_.size() ? end : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "\x1a") return std::nullopt;
    return line;
  }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What a token does to a variable: a value, or the error it is.
struct Converted {
  std::optional<ErrorNumber> error;
  float real = 0.0F;
  std::int32_t integer = 0;
  bool integer_out_of_range = false;  // a real beyond int32 typed for an integer: any value
};

// Splits [sign] digits [. digits] [exponent]; error 59 for a character that
// cannot stand there, 64 for a number with no digit where one is needed.
std::optional<ErrorNumber> number_form(std::string_view token, bool& plain_integer, bool& sign_exponent) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < token.size() && (is_digit(token[i]) || token[i] == '.'); ++i) {
    if (token[i] == '.') {
      if (point) return ErrorNumber::list_directed_syntax;
      point = true;
    } else {
      ++digits;
    }
  }
  bool letter = false;
  sign_exponent = false;
  if (i < token.size()) {
    const char c = upper(token[i]);
    if (digits == 0) return ErrorNumber::list_directed_syntax;
    if (c == 'E' || c == 'D' || c == 'Q') {
      letter = true;
      ++i;
      if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    } else if (c == '+' || c == '-') {
      sign_exponent = true;
      ++i;
    } else {
      return ErrorNumber::list_directed_syntax;
    }
    std::size_t exponent_digits = 0;
    for (; i < token.size(); ++i) {
      if (!is_digit(token[i])) return ErrorNumber::list_directed_syntax;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return ErrorNumber::input_conversion;
  }
  if (digits == 0) return ErrorNumber::input_conversion;
  plain_integer = !point && !letter && !sign_exponent;
  return std::nullopt;
}

bool foreign_value(std::string_view token) {
  const char first = upper(token.front());
  if (first == '\'' || first == '"' || first == 'T' || first == 'F') return true;
  return first == '.' && token.size() > 1 && (upper(token[1]) == 'T' || upper(token[1]) == 'F');
}

bool word(std::string_view token) {
  if (token.front() == '+' || token.front() == '-') token.remove_prefix(1);
  return !token.empty() && (upper(token.front()) == 'I' || upper(token.front()) == 'N');
}

std::string upper_text(std::string_view s) {
  std::string out;
  for (const char c : s) out += upper(c);
  return out;
}

// Normalised for the C library: D and Q exponents are E, 1.5-2 is 1.5E-2.
std::string c_number(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = upper(token[i]);
    if (c == 'D' || c == 'Q') {
      out += 'E';
    } else if ((c == '+' || c == '-') && i > 0 && (is_digit(token[i - 1]) || token[i - 1] == '.')) {
      out += 'E';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

Converted convert(std::string_view token, bool real) {
  Converted out;
  if (foreign_value(token)) return {ErrorNumber::input_conversion};
  if (word(token)) {
    if (!real) return {ErrorNumber::input_conversion};
    const bool negative = token.front() == '-';
    const std::string w = upper_text(token.front() == '+' || token.front() == '-' ? token.substr(1) : token);
    if (w == "INF" || w == "INFINITY") {
      out.real = negative ? -INFINITY : INFINITY;
      return out;
    }
    if (w == "NAN" || (w.size() >= 5 && w.starts_with("NAN(") && w.find(')') == w.size() - 1)) {
      out.real = NAN;
      return out;
    }
    return {ErrorNumber::input_conversion};
  }
  bool plain_integer = false;
  bool sign_exponent = false;
  if (const auto error = number_form(token, plain_integer, sign_exponent)) return {error};
  const std::string text = c_number(token);
  if (real) {
    out.real = std::strtof(text.c_str(), nullptr);
    if (std::isinf(out.real)) return {ErrorNumber::input_conversion};
    return out;
  }
  if (plain_integer) {
    if (!ewdeck::fuzz::reference_integer(token, out.integer)) return {ErrorNumber::input_conversion};
    return out;
  }
  if (sign_exponent && text.find('.') == std::string::npos) return {ErrorNumber::input_conversion};
  const double value = std::trunc(std::strtod(text.c_str(), nullptr));
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    out.integer_out_of_range = true;
  } else {
    out.integer = static_cast<std::int32_t>(value);
  }
  return out;
}

// One free-form read by the rules: which variables get which token.
struct ReadResult {
  std::optional<ErrorNumber> error;
  std::size_t error_at = 0;                        // the variable the error stopped at
  std::vector<std::optional<std::string>> tokens;  // per variable; none: left unset
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_token(char c) { return blank(c) || c == ',' || c == '/'; }

ReadResult read_by_rules(Lines& lines, std::size_t variables) {
  ReadResult result;
  result.tokens.resize(variables);
  std::optional<std::string_view> line = lines.next();
  if (!line) return {ErrorNumber::end_of_file, 0, result.tokens};
  std::size_t at = 0;
  bool after_value = false;
  std::size_t t = 0;
  while (t < variables) {
    while (at < line->size() && blank((*line)[at])) ++at;
    if (at == line->size()) {
      line = lines.next();
      at = 0;
      if (!line) return {ErrorNumber::end_of_file, t, result.tokens};
      continue;
    }
    const char c = (*line)[at];
    if (c == '/') break;
    if (c == ',') {
      ++at;
      if (after_value) {
        after_value = false;
      } else {
        ++t;  // a null value
      }
      continue;
    }
    const std::size_t start = at;
    while (at < line->size() && !ends_token((*line)[at])) ++at;
    std::string_view token = line->substr(start, at - start);
    while (at < line->size() && blank((*line)[at])) ++at;
    after_value = true;
    if (at < line->size() && (*line)[at] == ',') {
      ++at;
      after_value = false;
    }
    const std::size_t star = token.find('*');
    if (star == 0) return {ErrorNumber::list_directed_syntax, t, result.tokens};
    std::size_t count = 1;
    if (star != std::string_view::npos && std::all_of(token.begin(), token.begin() + star, is_digit)) {
      count = 0;
      for (std::size_t k = 0; k < star && count <= variables; ++k)
        count = count * 10 + static_cast<std::size_t>(token[k] - '0');
      if (count == 0) return {ErrorNumber::list_directed_syntax, t, result.tokens};
      token.remove_prefix(star + 1);
      if (token.empty()) {
        t += count;  // r null values
        continue;
      }
    }
    for (std::size_t k = 0; k < count && t < variables; ++k) result.tokens[t++] = std::string(token);
  }
  return result;
}

struct Variables {
  std::array<std::int32_t, max_variables> integers{};
  std::array<float, max_variables> reals{};
};

struct ReadPlan {
  std::size_t count = 0;
  std::uint8_t real_mask = 0;  // bit i: variable i is real
};

std::optional<ErrorNumber> error_of(ewdeck::textio::FreeFormStatus status) {
  switch (status) {
    case ewdeck::textio::FreeFormStatus::ok:
      return std::nullopt;
    case ewdeck::textio::FreeFormStatus::end_of_file:
      return ErrorNumber::end_of_file;
    case ewdeck::textio::FreeFormStatus::syntax_error:
      return ErrorNumber::list_directed_syntax;
    case ewdeck::textio::FreeFormStatus::conversion_error:
      return ErrorNumber::input_conversion;
  }
  return ErrorNumber::open_failure;
}

int make_console(std::string_view input) {
  const int fd = ::memfd_create("answers", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()));
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<ReadPlan> plans(provider.ConsumeIntegralInRange<std::size_t>(1, 5));
  for (ReadPlan& plan : plans) {
    plan.count = provider.ConsumeIntegralInRange<std::size_t>(0, max_variables);
    plan.real_mask = provider.ConsumeIntegral<std::uint8_t>();
  }
  const auto block = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
  const bool seekable = provider.ConsumeBool();
  const std::string input = provider.ConsumeRemainingBytesAsString();

  const int console = make_console(input);
  ewdeck::textio::RecordReader reader(console, seekable, 0, block);
  const ewdeck::textio::AnswerLines answer_lines = [&reader]() -> std::optional<std::string_view> {
    const ewdeck::textio::RecordReader::Fetched fetched = reader.next();
    FUZZ_CHECK(fetched.kind != ewdeck::textio::RecordReader::Fetched::Kind::os_error);
    if (fetched.kind == ewdeck::textio::RecordReader::Fetched::Kind::end_of_file) return std::nullopt;
    return fetched.chars;
  };
  Lines lines(input);

  Variables program;
  program.integers.fill(-1234567);
  program.reals.fill(std::bit_cast<float>(0x7fc0a5a5U));  // a NaN no answer gives
  Variables expected = program;

  for (const ReadPlan& plan : plans) {
    std::vector<ewdeck::textio::AnswerTarget> targets;
    for (std::size_t i = 0; i < plan.count; ++i) {
      if (plan.real_mask & (1U << i)) {
        targets.emplace_back(&program.reals[i]);
      } else {
        targets.emplace_back(&program.integers[i]);
      }
    }
    const std::optional<ErrorNumber> error = error_of(ewdeck::textio::parse_free_form(answer_lines, targets));

    const ReadResult by_rules = read_by_rules(lines, plan.count);
    std::optional<ErrorNumber> rules_error = by_rules.error;
    std::size_t stop = rules_error ? by_rules.error_at : plan.count;
    for (std::size_t i = 0; i < stop; ++i) {
      if (!by_rules.tokens[i]) continue;
      const bool real = (plan.real_mask & (1U << i)) != 0;
      const Converted c = convert(*by_rules.tokens[i], real);
      if (c.error) {
        rules_error = c.error;
        stop = i;
        break;
      }
      if (real) {
        expected.reals[i] = c.real;
      } else if (c.integer_out_of_range) {
        expected.integers[i] = program.integers[i];  // any value will do
      } else {
        expected.integers[i] = c.integer;
      }
    }
    FUZZ_CHECK(error.has_value() == rules_error.has_value());
    if (error) {
      // Where the rules do not tell a syntax error from a conversion error
      // apart, either is right; the end of the input is always 24.
      FUZZ_CHECK((*error == ErrorNumber::end_of_file) == (*rules_error == ErrorNumber::end_of_file));
    }
    for (std::size_t i = 0; i < max_variables; ++i) {
      FUZZ_CHECK(program.integers[i] == expected.integers[i]);
      const auto expected_bits = std::bit_cast<std::uint32_t>(expected.reals[i]);
      if (std::isnan(expected.reals[i]) && expected_bits != 0x7fc0a5a5U) {
        FUZZ_CHECK(std::isnan(program.reals[i]));
      } else {
        FUZZ_CHECK(std::bit_cast<std::uint32_t>(program.reals[i]) == expected_bits);
      }
    }
    if (error) break;
  }
  ::close(console);
  return 0;
}
