/*
 * Turns an error number, a unit and a path into the text a user sees. Each number selects a
 * template, and one substitution routine fills in the unit and path. The exception does this once
 * at construction for its what() text, while the report builder does it again from the stored
 * fields and adds the program prefix, the number and any system reason.
 */
#include "textio/io_error.h"

#include <cstring>

namespace ewdeck::textio {

namespace {

constexpr std::string_view message_prefix = "ewdeck";

// Makes a single pass over the template, so inserted text is never scanned again: a path that
// itself contains "%d" comes out unchanged. A '%' before any other character, or at the very end,
// is copied as it is.
std::string fill_template(std::string_view text, int unit, std::string_view path) {
  std::string out;
  out.reserve(text.size() + path.size() + 12);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += std::to_string(unit);
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += path;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string_view message_template(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::permission_denied:
      return "permission to access file denied, unit %d, file %s";
    case ErrorNumber::cannot_overwrite:
      return "cannot overwrite existing file, unit %d, file %s";
    case ErrorNumber::rewind_error:
      return "REWIND error, unit %d, file %s";
    case ErrorNumber::end_of_file:
      return "end-of-file during read, unit %d, file %s";
    case ErrorNumber::close_error:
      return "CLOSE error, unit %d, file %s";
    case ErrorNumber::file_not_found:
      return "file not found, unit %d, file %s";
    case ErrorNumber::open_failure:
      return "open failure, unit %d, file %s";
    case ErrorNumber::write_error:
      return "error during write, unit %d, file %s";
    case ErrorNumber::read_error:
      return "error during read, unit %d, file %s";
    case ErrorNumber::no_such_device:
      return "no such device, unit %d, file %s";
    case ErrorNumber::file_name_error:
      return "file name specification error, unit %d, file %s";
    case ErrorNumber::write_to_read_only:
      return "write to READONLY file, unit %d, file %s";
    case ErrorNumber::list_directed_syntax:
      return "list-directed I/O syntax error, unit %d, file %s";
    case ErrorNumber::type_mismatch:
      return "format/variable-type mismatch, unit %d, file %s";
    case ErrorNumber::input_conversion:
      return "input conversion error, unit %d, file %s";
    case ErrorNumber::velocity_count_out_of_range:
      return "number of microturbulence velocities outside 0 to 3 (NMAX=3), unit %d, file %s";
    case ErrorNumber::line_list_changed:
      return "line list changed while it was read, unit %d, file %s";
    case ErrorNumber::out_of_memory:
      // With no placeholders here, the unit and path do not appear in the message, though the
      // exception still carries them.
      return "out of memory";
    case ErrorNumber::file_locked:
      return "Another process has this file locked for shared/exclusive use, unit %d, file %s";
    case ErrorNumber::too_many_open_files:
      return "too many open files";
  }
  // Reached by a value that matches no case. Leaving out a default label lets compilers warn when
  // a new enumerator has no template.
  return "unknown error, unit %d, file %s";
}

// The base class is initialized before the members, so the message is built from path before path_
// takes its contents by move.
IoError::IoError(ErrorNumber number, int unit, std::string path, std::optional<int> os_error)
    : std::runtime_error(fill_template(message_template(number), unit, path)),
      number_(number),
      unit_(unit),
      path_(std::move(path)),
      os_error_(os_error) {}

// For end of file (24) on unit 5 with path /tmp/a and no system error, the result is "ewdeck:
// severe (24): end-of-file during read, unit 5, file /tmp/a" and a newline.
std::string format_io_report(const IoError& error) {
  std::string report;
  // Tests whether a code is present, not its value; when it is, the system's reason gets its own
  // line first.
  if (error.os_error()) {
    report += message_prefix;
    report += ": ";
    report += std::strerror(*error.os_error());
    report += '\n';
  }
  report += message_prefix;
  report += ": severe (";
  report += std::to_string(static_cast<int>(error.number()));
  report += "): ";
  // Not what(): a typed name may hold a NUL byte, and the message must show
  // the whole path, not the part before it.
  report += fill_template(message_template(error.number()), error.unit(), error.path());
  report += '\n';
  return report;
}

}  // namespace ewdeck::textio
