// The one way a run fails: an error number from the fixed table, the unit it
// happened on, the unit's path, and the operating system's error when there was one.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ewdeck::textio {

// The numbers are part of the tool's interface: they are printed and become the exit status.
enum class ErrorNumber : int {
  permission_denied = 9,
  cannot_overwrite = 10,
  rewind_error = 20,
  end_of_file = 24,
  close_error = 28,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  no_such_device = 42,
  file_name_error = 43,
  write_to_read_only = 47,
  list_directed_syntax = 59,
  type_mismatch = 61,
  input_conversion = 64,
  velocity_count_out_of_range = 65,
  line_list_changed = 66,
  out_of_memory = 67,
  file_locked = 269,
  too_many_open_files = 603,
};

// The path shown for a failure that happened before a unit had a name (a blank file name).
inline constexpr std::string_view unknown_path = "\"Unknown\"";

// The message text of an error number, with %d for the unit and %s for the path.
std::string_view message_template(ErrorNumber number);

class IoError : public std::runtime_error {
 public:
  IoError(ErrorNumber number, int unit, std::string path, std::optional<int> os_error = std::nullopt);

  ErrorNumber number() const noexcept { return number_; }
  int unit() const noexcept { return unit_; }
  const std::string& path() const noexcept { return path_; }
  // errno of the refused system call; none for end of file, conversion errors,
  // a blank file name and a write to a read-only unit.
  std::optional<int> os_error() const noexcept { return os_error_; }

 private:
  ErrorNumber number_;
  int unit_;
  std::string path_;
  std::optional<int> os_error_;
};

// The report's lines exactly as they go to standard error: the operating
// system's line (when there is an errno), then the "severe" line.
std::string format_io_report(const IoError& error);

}  // namespace ewdeck::textio
