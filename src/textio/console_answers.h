// Console answers: free-form numbers and whole lines, read from unit -3.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "textio/units.h"

namespace ewdeck::textio {

using AnswerTarget = std::variant<std::int32_t*, float*>;

enum class FreeFormStatus { ok, end_of_file, syntax_error, conversion_error };

// Supplies answer lines; nothing at the end of the input.
using AnswerLines = std::function<std::optional<std::string_view>()>;

// Whether the line last supplied holds only the start of a longer one: a read
// that needs what lies past its end cannot be served.
using AnswerLineCut = std::function<bool()>;

// The parser itself, apart from any unit: fills or leaves the targets as the
// answer says. Targets assigned before an error keep their new values. A read
// that reaches the end of a cut line is a conversion error.
FreeFormStatus parse_free_form(const AnswerLines& next_line, std::span<const AnswerTarget> targets,
                               const AnswerLineCut& line_cut = {});

// One value's token, free of blanks, separators, the keep mark and repeat
// counts, converted into `target` as a read converts such a token.
FreeFormStatus convert_free_form_value(std::string_view token, const AnswerTarget& target);

// The same read of `line` alone, the input ending after it (no line is cut).
FreeFormStatus parse_free_form_line(std::string_view line, std::span<const AnswerTarget> targets);

// One free-form read from the console input; errors 24, 59 and 64 on unit -3.
// Of a line, the first 65536 characters are kept: a read that needs more is
// error 64.
void read_free_form(Units& units, std::span<const AnswerTarget> targets);
inline void read_free_form(Units& units, std::initializer_list<AnswerTarget> targets) {
  read_free_form(units, std::span<const AnswerTarget>(targets.begin(), targets.size()));
}

// One whole line into a text variable: cut or blank-padded to its length; an
// empty line is an answer. End of input is error 24 on unit -3.
void read_whole_line(Units& units, std::span<char> variable);

}  // namespace ewdeck::textio
