#include "tools/convert/extract_convert.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "textio/exit_status.h"
#include "textio/file_names.h"
#include "textio/io_error.h"
#include "textio/record_scan.h"
#include "textio/run_leftovers.h"
#include "textio/system_calls.h"
#include "tools/convert/extract_file.h"
#include "tools/convert/extract_reader.h"
#include "tools/convert/list_order.h"
#include "tools/convert/list_record.h"
#include "tools/convert/record_packing.h"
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

// The extract open on its unit, read by records and joined by line feeds:
// the road of a file that cannot be mapped (a pipe, a terminal).
std::string read_by_records(textio::Units& units, const textio::UnitState& unit) {
  std::string text;
  // Room for the whole file at once, when it says its size: an extract is large and read once.
  struct stat info {};
  if (unit.fd >= 0 && ::fstat(unit.fd, &info) == 0 && info.st_size > 0 && S_ISREG(info.st_mode))
    text.reserve(static_cast<std::size_t>(info.st_size) + 1);
  while (const std::optional<std::string_view> line = units.fetch_record(extract_unit)) {
    text += *line;
    text += '\n';
  }
  return text;
}

ExtractReading read_extract_file(textio::Units& units, const std::string& name, std::string& path,
                                 std::size_t threads) {
  path = open_input_file(units, extract_unit, name);
  const textio::UnitState& unit = *units.find(extract_unit);
  ExtractReading reading;
  {
    // A file of its own, opened here and read from its start: its pages are its records.
    const WholeExtract whole(unit.owns_fd && unit.position == 0 ? unit.fd : -1);
    if (whole.read_error()) units.fail(textio::ErrorNumber::read_error, extract_unit, whole.read_error());
    if (whole.read()) {
      reading = read_extract_lines(extract_lines(whole.bytes(), unit.kept_columns), threads);
    } else {
      reading = read_extract(read_by_records(units, unit), threads);
    }
  }
  units.close_unit(extract_unit);
  return reading;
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

// The CPUs this process may run on: more pieces than that only take turns
// on them, each switch a cost (on one CPU, the whole extract on this thread).
unsigned usable_cpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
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

  // As many pieces as the search and the passes use threads, on the CPUs there are.
  const std::size_t threads = std::clamp(usable_cpus(), 1U, textio::ScanOptions::max_scan_threads);
  // Each extract's records, packed as its format fills them.
  struct Held {
    RecordPacking packing;
    std::string records;
    std::size_t count = 0;
  };
  std::vector<Held> held;
  std::size_t count = 0;
  std::uint64_t errors = 0;
  bool refused = false;
  for (const std::string& name : request.extracts) {
    std::string path;
    ExtractReading reading = read_extract_file(units, name, path, threads);
    if (!reading.header) {
      const std::string place = reading.refusal_line == 0 ? path : file_line(path, reading.refusal_line);
      diagnostics << diagnostic(place, Severity::error, reading.refusal) << '\n';
      refused = true;
      continue;
    }
    // An extract's lines go out in pieces of some hundreds: a stream to the
    // console writes each insertion, and an extract may warn on every other line.
    constexpr std::size_t report_piece = std::size_t{1} << 16;
    std::string report;
    const auto put = [&] {
      diagnostics.write(report.data(), static_cast<std::streamsize>(report.size()));
      report.clear();
    };
    for (const ExtractDiagnostic& d : reading.diagnostics) {
      report += diagnostic(file_line(path, d.line), d.severity, d.message);
      report += '\n';
      if (report.size() >= report_piece) put();
    }
    report += summary_line(path, reading);
    report += '\n';
    put();
    errors += reading.errors;
    const std::size_t records = reading.record_count();
    count += records;
    if (records > 0) held.push_back({reading.packing, std::move(reading.records), records});
  }
  if (refused) {
    diagnostics << "ewdeck convert: nothing written: an extract cannot be taken\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }

  // In wavelength order, as written; lines of one wavelength keep the extracts' order.
  // A packed record starts with its WL field.
  const auto wl_of = [&](std::size_t extract, std::size_t k) {
    return held[extract].records.data() + k * held[extract].packing.width();
  };
  bool in_order = true;
  const char* before = nullptr;
  for (std::size_t e = 0; e < held.size() && in_order; ++e) {
    for (std::size_t k = 0; k < held[e].count && in_order; ++k) {
      const char* const wl = wl_of(e, k);
      in_order = before == nullptr || std::memcmp(before, wl, order_key_columns) <= 0;
      before = wl;
    }
  }
  std::vector<OrderKey> keys;
  std::vector<std::size_t> starts;  // the number of each extract's first record
  if (!in_order) {
    keys.reserve(count);
    for (std::size_t e = 0; e < held.size(); ++e) {
      starts.push_back(keys.size());
      for (std::size_t k = 0; k < held[e].count; ++k) keys.push_back(order_key(wl_of(e, k), keys.size()));
    }
    sort_keys(keys);
  }
  // Written a block at a time, each record unpacked with its line feed, so that the list is never held whole.
  const auto write_list = [&](auto&& put) {
    constexpr std::size_t block_records = 4096;
    constexpr std::size_t line_columns = list_record_columns + 1;
    std::string block(block_records * line_columns, '\n');
    std::size_t in_block = 0;
    const auto add = [&](std::size_t e, std::size_t k) {
      held[e].packing.unpack(wl_of(e, k), std::span<char, list_record_columns>(block.data() + in_block * line_columns,
                                                                               list_record_columns));
      if (++in_block == block_records) {
        put(std::string_view(block));
        in_block = 0;
      }
    };
    if (in_order) {
      for (std::size_t e = 0; e < held.size(); ++e)
        for (std::size_t k = 0; k < held[e].count; ++k) add(e, k);
    } else {
      for (const OrderKey& key : keys) {
        const std::size_t e =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), key.index) - starts.begin()) - 1;
        add(e, key.index - starts[e]);
      }
    }
    if (in_block > 0) put(std::string_view(block.data(), in_block * line_columns));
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
