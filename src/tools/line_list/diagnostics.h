// The lines every tool says a fault in, on standard error: "PLACE: error:
// MESSAGE" or "PLACE: warning: MESSAGE", PLACE the file and the line or record
// in it (and the columns of a field) as compilers name theirs, so that an
// editor or a script can jump there. Every line is given without its line
// end; the writer adds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ewdeck::tools {

struct FieldDiagnosis;

enum class Severity { error, warning };

// A file's path as the tools' diagnostics and summaries show it: lexically
// normalised, with no "." or ".." part and no doubled slash, so that a name
// typed as night/../lists/list.dat reads as the file it is. Symbolic links
// are not followed (a ".." after one may name another directory than the
// system's: the path is only shown, never opened). A session's own report
// names the path as it was resolved, unchanged.
std::string shown_path(std::string_view path);

// "1 record", "2 records": a count with its noun, singular or plural.
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

// "FILE:LINE", a line of a table or a record of a list.
std::string file_line(std::string_view file, std::uint64_t line);

// "FILE:RECORD:FIRST-LAST", the place of an unreadable field.
std::string field_place(std::string_view file, std::uint64_t record, const FieldDiagnosis& diagnosis);

// "PLACE: error: MESSAGE" or "PLACE: warning: MESSAGE".
std::string diagnostic(std::string_view place, Severity severity, std::string_view message);

// "FILE:RECORD: warning: TEXT".
std::string warning_line(std::string_view file, std::uint64_t record, std::string_view text);

// "FILE:RECORD:FIRST-LAST: error: FIELD 'TEXT': reason", TEXT as shown_text
// writes it.
std::string diagnostic_line(std::string_view file, std::uint64_t record, const FieldDiagnosis& diagnosis);

}  // namespace ewdeck::tools
