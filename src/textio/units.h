// The numbered units: which file or console stream each number stands for, how
// it is opened, where records are read and written in it, rewinding, closing,
// and the normal end of a run. Every failure throws IoError; nothing here ends
// the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/file_backup.h"
#include "textio/io_error.h"
#include "textio/record_reader.h"

namespace ewdeck::textio {

inline constexpr int console_output_unit = -2;
inline constexpr int console_input_unit = -3;

enum class FileStatus { old_file, new_file, unknown };

// "old", "new", "unknown" in any case; anything else is a programming error.
FileStatus file_status(std::string_view word);

struct UnitState {
  std::int32_t number = 0;
  std::string path;
  bool read_only = false;
  bool cut_on_next_write = false;
  std::int64_t position = 0;
  // Where the file ends, while that is known: only for a file nothing but
  // this unit writes (one of the run's own files, note_own_file below). A
  // cut there would change nothing.
  std::optional<std::int64_t> known_end;
  bool locked = false;
  bool exclusive = false;          // holds the whole-file exclusive lock
  bool backup_before_cut = false;  // keep_before_cut copies the file
  std::optional<std::int32_t> record_length;
  std::size_t kept_columns = RecordReader::default_kept;  // of a record read, the characters kept

  int fd = -1;
  bool seekable = false;                 // pread/pwrite at `position`; otherwise read/write
  bool regular = false;                  // a regular file: the only kind that is cut
  bool owns_fd = true;                   // the console's standard streams are never closed
  std::unique_ptr<RecordReader> reader;  // created at the first read
  std::string write_buffer;              // one record with its line ends, reused
  // Buffered writes (OpenRequest::buffered_writes): the records not yet
  // written, where they begin, and whether the file is cut after them.
  bool buffered = false;
  std::string pending;
  std::int64_t pending_at = 0;
  bool pending_cut = false;
  std::string scan_copy;           // a record a parallel scan stopped on, reused
  std::string scan_previous_copy;  // and the record read before it
};

struct OpenRequest {
  int number = 0;
  std::optional<std::string_view> name;  // none: the unit's default name
  FileStatus status = FileStatus::unknown;
  bool read_only = false;
  bool shared = false;  // take the shared lock on byte 1
  std::optional<std::int32_t> record_length;
  // A non-blocking exclusive lock on the whole file (flock) for as long as the
  // unit is open: one run at a time may hold a file it rewrites. Refused
  // because another process holds it: error 269.
  bool exclusive = false;
  // A journal: refused unless it is a regular file (or none yet), before it
  // is opened, as error 30 (file_kind.h).
  bool must_be_regular = false;
  // A file this open creates is removed when the run ends by a fatal error or
  // a signal while the file is still empty (run_leftovers.h).
  bool remove_if_left_empty = false;
  // keep_before_cut copies the file (NAME~, NAME.~N~) before a write cuts it (the
  // journal of a session; a build keeps the journal it replaces itself).
  bool backup_before_cut = false;
  // The characters of a record that anything reads on this unit; the rest of
  // a longer record is passed over, so memory does not follow the file.
  std::size_t kept_columns = RecordReader::default_kept;
  // Records written to a regular file gather in memory and reach it in large
  // writes: when the unit is read, repositioned or closed, or enough has
  // gathered. Only for a file that is thrown away whole when a run fails (a
  // build's temporaries): a session's own files take every record at once,
  // so that a run that is stopped keeps every line written. A write refused
  // later fails on the record or the close that sends it, as error 38.
  bool buffered_writes = false;
};

// The run's own files: created by it under a name no other process uses,
// and written, once a unit is opened on one, by that unit alone (a build's
// temporaries). The first unit opened on such a file knows where it ends
// and spares the cut of its first write when nothing lies after it; any
// later one cuts as for any file. Noted on an open descriptor, by the
// file's device and inode, and forgotten by that descriptor before it is
// closed, so that an inode given to another file later is never taken for ours.
void note_own_file(int fd) noexcept;
void forget_own_file(int fd) noexcept;

// Where a unit stands, to come back to it (look-ahead reading).
struct UnitMark {
  std::int64_t position = 0;
};

class PlainRecordCheck;
class RecordSieve;
struct ScanOptions;
struct ScanStop;
class RecordVisitor;
struct PassLimit;
struct PassResult;

class Units {
 public:
  // The console units read and write these descriptors (standard input and output by default).
  explicit Units(int console_input_fd = 0, int console_output_fd = 1);
  ~Units();  // closes whatever is still open, reporting nothing
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  void open_unit(const OpenRequest& request);
  // The same, with messages naming `shown_as` instead: the file opened is a
  // temporary that takes that name once it is complete.
  void open_unit(const OpenRequest& request, std::optional<std::string_view> shown_as);

  // Writes one record at the unit's position, with or without its line feed;
  // the bytes reach the operating system before this returns (unless the
  // unit was opened for buffered writes).
  void put_record(int unit, std::string_view chars, bool line_end);
  // Whole records, each ended by its line feed (edited beforehand), put as
  // put_record puts them one after another: a buffered unit that nothing has
  // read gathers them without going through put_record for each.
  void put_records(int unit, std::string_view records);
  // Whether put_record drops whatever it is given on the unit (the console
  // output of a scripted run): a writer may then spare the editing.
  bool discards_records(int unit) const noexcept { return unit == console_output_unit && console_script_; }

  // The next record (a view valid until the next operation on the unit), or
  // nothing at end of file.
  std::optional<std::string_view> fetch_record(int unit);
  // The whole length of the record fetch_record last returned on the unit; the
  // view holds its first kept_columns characters.
  std::uint64_t fetched_length(int unit) const;

  void rewind_unit(int unit);
  void close_unit(int unit);

  // Normal end: closes every open unit; returns the exit status 0.
  int end_run();

  // Closes every open unit, ignoring failures (the fatal report's last step).
  void close_all_quietly() noexcept;

  // Before writing to a unit whose next write would cut or overwrite bytes
  // after its position (the first write since opening or repositioning, on a
  // regular file that holds more): the whole file is first kept as its
  // newest copy (keep_backup, file_backup.h). Returns the copy's name and the
  // number of records in it, or nothing when no byte would be lost or the
  // unit cannot be written anyway.
  std::optional<KeptCopy> keep_before_cut(int unit);

  // Whether the console input is a terminal: a person answering, who is told
  // what the run does on the way. Never while the console is scripted.
  bool console_is_terminal() const;

  UnitMark mark(int unit);
  // Back to a mark; the next write there truncates the file after itself.
  void return_to(int unit, UnitMark mark);

  // The state of an open unit (console units are connected on first use), or null.
  const UnitState* find(int unit) const;

  // From now on the console input reads these lines instead of its
  // descriptor, and the console output is discarded: a run driven by a
  // script asks its questions of no one.
  void script_console(std::vector<std::string> answer_lines);
  // The same, with what lines read as, each alone into one real variable:
  // `read_as[i]`, where there, is the value read_free_form gives line i read
  // into one real, known to the caller beforehand, so that such a read takes
  // it without reading the text again. Lines past its end are not known.
  void script_console(std::vector<std::string> answer_lines, std::vector<std::optional<float>> read_as);

  // The scripted line fetch_record gives next on the console input, and what
  // it reads as when known; none when the console is not scripted or its
  // script is at its end.
  struct ScriptedLine {
    std::string_view line;
    std::optional<float> read_as;
  };
  std::optional<ScriptedLine> next_scripted_line() const noexcept;

  // Throws IoError for `unit` with its path (or "Unknown" when it has none).
  [[noreturn]] void fail(ErrorNumber number, int unit, std::optional<int> os_error = std::nullopt);

 private:
  friend ScanStop scan_records(Units&, int, const PlainRecordCheck&, const RecordSieve&, const ScanOptions&);
  friend PassResult pass_records(Units&, int, const PlainRecordCheck&, RecordVisitor&, PassLimit, const ScanOptions&);

  UnitState& state(int unit);  // open unit, connecting a console unit on first use
  UnitState& connect_console(int unit);
  void write_out(UnitState& unit, std::int64_t offset, std::string_view bytes);
  void cut_after(UnitState& unit, std::int64_t end);
  void flush(UnitState& unit);  // the pending records of a buffered unit
  void reposition(UnitState& unit, std::int64_t offset);

  int console_input_fd_;
  int console_output_fd_;
  std::optional<std::vector<std::string>> console_script_;
  std::size_t console_script_next_ = 0;
  std::vector<std::optional<float>> console_script_read_as_;
  std::map<int, UnitState> units_;
  // The unit state() found last: a run writes one unit many records in a
  // row. Forgotten whenever a unit is added or removed.
  UnitState* last_state_ = nullptr;
};

}  // namespace ewdeck::textio
