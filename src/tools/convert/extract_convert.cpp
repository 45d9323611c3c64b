#include "tools/convert/extract_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <string_view>
#include <thread>

#include "textio/exit_status.h"
#include "textio/file_names.h"
#include "textio/io_error.h"
#include "textio/record_scan.h"
#include "textio/run_leftovers.h"
#include "textio/system_calls.h"
#include "tools/convert/extract_reader.h"
#include "tools/convert/list_record.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/input_file.h"

namespace ewdeck::tools {
namespace {

using textio::ErrorNumber;
using textio::IoError;

constexpr std::array<std::pair<std::string_view, std::string_view>, skipped_kinds> skipped_names = {{
    {"comment", "comments"},
    {"header line", "header lines"},
    {"blank line", "blank lines"},
    {"model line", "model lines"},
    {"abundance line", "abundance lines"},
    {"note", "notes"},
    {"reference line", "reference lines"},
}};

std::string read_whole(textio::Units& units, const std::string& name, std::string& path) {
  path = open_input_file(units, extract_unit, name);
  std::string text;
  // Room for the whole file at once, when it says its size: an extract is large and read once.
  struct stat info {};
  if (const textio::UnitState* unit = units.find(extract_unit);
      unit != nullptr && unit->fd >= 0 && ::fstat(unit->fd, &info) == 0 && info.st_size > 0 && S_ISREG(info.st_mode))
    text.reserve(static_cast<std::size_t>(info.st_size) + 1);
  while (const std::optional<std::string_view> line = units.fetch_record(extract_unit)) {
    text += *line;
    text += '\n';
  }
  units.close_unit(extract_unit);
  return text;
}

std::string summary_line(const std::string& path, const ExtractReading& reading) {
  std::string line =
      path + ": " + header_summary(*reading.header) + ": " + counted(reading.record_count(), "record", "records");
  if (reading.errors > 0) line += ", " + counted(reading.errors, "line not read", "lines not read");
  if (reading.packed_waals > 0)
    line += ", " + counted(reading.packed_waals, "packed van der Waals value", "packed van der Waals values") +
            " written as none";
  std::string skipped;
  for (std::size_t k = 0; k < skipped_kinds; ++k) {
    if (reading.skipped[k] == 0) continue;
    skipped += skipped.empty() ? "; skipped " : ", ";
    skipped += counted(reading.skipped[k], skipped_names[k].first, skipped_names[k].second);
  }
  return line + skipped;
}

ErrorNumber creation_error(int error) {
  return error == ENOSPC || error == EDQUOT ? ErrorNumber::write_error : textio::open_error(error);
}

// The list written beside its final name and linked there when whole.
class ListTemporary {
 public:
  explicit ListTemporary(std::string final_path) : final_path_(std::move(final_path)) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = final_path_.rfind('/');
    for (;;) {
      path_ = final_path_.substr(0, slash + 1) + '.' + final_path_.substr(slash + 1) + ".convert-" +
              std::to_string(::getpid()) + '-' + std::to_string(counter.fetch_add(1));
      const textio::HeldSignals held;  // until the new file is registered
      fd_ = textio::open_retrying(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd_ >= 0) {
        textio::register_leftover(path_, fd_, textio::Leftover::remove_always);
        return;
      }
      if (errno != EEXIST) {
        const int error = errno;
        throw IoError(creation_error(error), converted_list_unit, final_path_, error);
      }
    }
  }
  ~ListTemporary() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlink(path_.c_str());
    textio::forget_leftover(path_);
  }
  ListTemporary(const ListTemporary&) = delete;
  ListTemporary& operator=(const ListTemporary&) = delete;

  void write(std::string_view bytes) {
    if (const int error = textio::write_all(fd_, bytes); error != 0)
      throw IoError(ErrorNumber::write_error, converted_list_unit, final_path_, error);
  }

  // Closes the file and gives it its final name, never over a file there.
  void place() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      throw IoError(ErrorNumber::write_error, converted_list_unit, final_path_, error);
    }
    const textio::HeldSignals held;
    if (::link(path_.c_str(), final_path_.c_str()) != 0) {
      const int error = errno;
      throw IoError(error == EEXIST ? ErrorNumber::cannot_overwrite : creation_error(error), converted_list_unit,
                    final_path_, error);
    }
    ::unlink(path_.c_str());
    placed_ = true;
  }

 private:
  std::string final_path_;
  std::string path_;
  int fd_ = -1;
  bool placed_ = false;
};

}  // namespace

int convert_extracts(textio::Units& units, const ConvertRequest& request, std::ostream& out,
                     std::ostream& diagnostics) {
  // An existing output is refused before anything is read, and again when the list is put in place.
  std::optional<std::string> output_path;
  if (request.output) {
    output_path = textio::resolve_path(*request.output);
    if (!output_path)
      throw IoError(ErrorNumber::file_name_error, converted_list_unit, std::string(textio::unknown_path));
    struct stat info {};
    if (::lstat(output_path->c_str(), &info) == 0)
      throw IoError(ErrorNumber::cannot_overwrite, converted_list_unit, *output_path, EEXIST);
  }

  // As many pieces as the search and the passes use threads.
  const std::size_t threads =
      std::clamp(std::thread::hardware_concurrency(), 1U, textio::ScanOptions::max_scan_threads);
  std::string records;
  std::uint64_t errors = 0;
  bool refused = false;
  for (const std::string& name : request.extracts) {
    std::string path;
    const std::string text = read_whole(units, name, path);
    ExtractReading reading = read_extract(text, threads);
    if (!reading.header) {
      const std::string place = reading.refusal_line == 0 ? path : file_line(path, reading.refusal_line);
      diagnostics << diagnostic(place, Severity::error, reading.refusal) << '\n';
      refused = true;
      continue;
    }
    for (const ExtractDiagnostic& d : reading.diagnostics)
      diagnostics << diagnostic(file_line(path, d.line), d.severity, d.message) << '\n';
    diagnostics << summary_line(path, reading) << '\n';
    errors += reading.errors;
    if (records.empty()) {
      records = std::move(reading.records);
    } else {
      records += reading.records;
    }
  }
  if (refused) {
    diagnostics << "ewdeck convert: nothing written: an extract cannot be taken\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }

  // In wavelength order, as written; lines of one wavelength keep the extracts' order.
  const std::size_t count = records.size() / list_record_columns;
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const char* const base = records.data();
  const auto by_wavelength = [base](std::size_t a, std::size_t b) {
    return std::memcmp(base + a * list_record_columns, base + b * list_record_columns, 11) < 0;
  };
  if (!std::is_sorted(order.begin(), order.end(), by_wavelength))
    std::stable_sort(order.begin(), order.end(), by_wavelength);
  // Written a block at a time, each record with its line feed, so that the list is never held twice.
  const auto write_list = [&](auto&& put) {
    constexpr std::size_t block_records = 4096;
    std::string block;
    block.reserve(block_records * (list_record_columns + 1));
    for (std::size_t k = 0; k < count; ++k) {
      block.append(base + order[k] * list_record_columns, list_record_columns);
      block += '\n';
      if (block.size() >= block_records * (list_record_columns + 1) || k + 1 == count) {
        put(std::string_view(block));
        block.clear();
      }
    }
  };

  if (output_path) {
    // An interrupt or a kill by SIGTERM takes the half-written temporary with it.
    textio::remove_leftovers_on_signals();
    ListTemporary temporary(*output_path);
    write_list([&](std::string_view bytes) { temporary.write(bytes); });
    temporary.place();
    diagnostics << "ewdeck convert: " << counted(count, "record", "records") << " written to "
                << shown_path(*request.output) << '\n';
  } else {
    write_list([&](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
    diagnostics << "ewdeck convert: " << counted(count, "record", "records") << " written\n";
  }
  return textio::exit_code(errors > 0 ? textio::ExitStatus::negative_result : textio::ExitStatus::success);
}

}  // namespace ewdeck::tools
