// A number field of a file as JSON can carry it: the field's own digits, so
// that a script reads exactly what the file holds, in JSON's number grammar.
#pragma once

#include <string>
#include <string_view>

namespace ewdeck::tools {

// Appends `field` (already trimmed) to `out` as a JSON number and returns
// true when it is a number as the tools read one: an optional sign, digits
// with at most one point and at least one digit, and an optional exponent
// (a letter e, d or q in either case, then an optional sign and digits; or,
// after the digits, a sign and digits alone, "1.5-3"). What JSON's grammar
// does not allow is rewritten to the same value without touching a digit:
// a '+' sign dropped, a leading zero added before a point (".5" is 0.5) and
// one after a point with no digits after it ("1." is 1.0, "1.e5" 1.0e5),
// leading zeros of the whole part dropped ("007" is 7), the exponent letter
// written 'e'. Anything else (empty, blanks inside, NaN, Inf, text) appends
// nothing and returns false: the caller writes it as a string.
bool append_json_number(std::string& out, std::string_view field);

}  // namespace ewdeck::tools
