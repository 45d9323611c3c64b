#include "textio/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace ewdeck::textio {

namespace {

// Names longer than this are cut; the rest of an 80-column answer or a long
// environment value never reaches the file system.
constexpr std::size_t max_name_text = 4096;

// The working directory, asked a few times because getcwd can fail
// transiently (and with ERANGE when our buffer is too small). When it cannot
// be had at all, "./" keeps relative names usable.
std::string working_directory() {
  std::string buffer(4096, '\0');
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno == ERANGE) buffer.resize(buffer.size() * 2);
  }
  return "./";
}

// Leading blanks (0x20 only) skipped, trailing blanks and NULs removed.
std::string_view trimmed(std::string_view text) {
  text = text.substr(0, max_name_text);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  const std::size_t last = text.find_last_not_of(std::string_view(" \0", 2));
  if (last == std::string_view::npos) return {};
  return text.substr(0, last + 1);
}

template <typename CwdSource>
std::optional<std::string> resolve(std::string_view name_text, const char* home, CwdSource cwd_source) {
  const std::string_view name = trimmed(name_text);
  if (name.empty()) return std::nullopt;

  std::string path;
  if (name.starts_with("~/")) {
    if (home != nullptr) path = home;
    path += name.substr(1);
  } else {
    path = name;
  }
  if (path.starts_with('/')) return path;

  std::string absolute{cwd_source()};
  if (!absolute.ends_with('/')) absolute += '/';
  absolute += path;
  return absolute;
}

}  // namespace

std::string default_unit_name(int unit) {
  const std::string number = std::to_string(unit);
  // Present wins even when blank: a blank FORTn is the user's choice and fails as a blank name.
  if (const char* value = std::getenv(("FORT" + number).c_str()); value != nullptr) return value;
  return "fort." + number;
}

std::optional<std::string> resolve_path(std::string_view name_text) {
  return resolve(name_text, std::getenv("HOME"), working_directory);
}

std::optional<std::string> resolve_path(std::string_view name_text, const char* home, std::string_view cwd) {
  return resolve(name_text, home, [cwd] { return cwd; });
}

}  // namespace ewdeck::textio
