#include "tools/line_list/diagnostics.h"

#include <vector>

#include "tools/line_list/field_diagnosis.h"

namespace ewdeck::tools {

namespace {

constexpr std::string_view severity_word(Severity severity) noexcept {
  return severity == Severity::error ? ": error: " : ": warning: ";
}

}  // namespace

std::string shown_path(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !absolute) {
      parts.push_back(part);  // "/.." is "/"; a relative path may begin above its directory
    }
  }
  std::string shown = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) shown += '/';
    shown += parts[i];
  }
  return shown.empty() ? std::string(".") : shown;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

std::string file_line(std::string_view file, std::uint64_t line) {
  std::string place(file);
  place += ':';
  place += std::to_string(line);
  return place;
}

std::string field_place(std::string_view file, std::uint64_t record, const FieldDiagnosis& diagnosis) {
  return file_line(file, record) + ':' + std::to_string(diagnosis.first_column) + '-' +
         std::to_string(diagnosis.last_column);
}

std::string diagnostic(std::string_view place, Severity severity, std::string_view message) {
  std::string line(place);
  line += severity_word(severity);
  line += message;
  return line;
}

std::string warning_line(std::string_view file, std::uint64_t record, std::string_view text) {
  return diagnostic(file_line(file, record), Severity::warning, text);
}

std::string diagnostic_line(std::string_view file, std::uint64_t record, const FieldDiagnosis& diagnosis) {
  return diagnostic(field_place(file, record, diagnosis), Severity::error, field_fault(diagnosis));
}

}  // namespace ewdeck::tools
