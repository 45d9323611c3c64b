#include "tools/table/deck_build.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/model_splice.h"
#include "deck/question_flow.h"
#include "deck/run_state.h"
#include "textio/exit_status.h"
#include "textio/file_kind.h"
#include "textio/file_names.h"
#include "textio/input_editing.h"
#include "textio/io_error.h"
#include "textio/run_leftovers.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/field_diagnosis.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/shown_text.h"
#include "tools/table/answer_script.h"
#include "tools/table/build_files.h"
#include "tools/table/line_table.h"
#include "tools/table/list_survey.h"
#include "tools/table/row_search_report.h"
#include "tools/table/table_list.h"
#include "tools/table/table_pass.h"
#include "tools/table/table_reading.h"

namespace ewdeck::tools {

namespace {

using textio::ErrorNumber;
using textio::IoError;

bool same_bits(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The records found in the one pass, handed to the line entries in the order
// the answers bring the rows. Each is decoded as the session's search decodes
// the record it takes.
class FoundRecords final : public deck::LineLookup {
 public:
  struct Entry {
    const MeasuredLine* row;
    std::int64_t record;
    const std::string* text;
  };
  explicit FoundRecords(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  deck::SearchOutcome search(textio::Units& units, deck::RunState& s, const deck::RecordTargets& line_list) override {
    if (next_ == entries_.size()) throw std::logic_error("a build asked for more lines than its table holds");
    const Entry& entry = entries_[next_++];
    // The answers and the rows come from the same table in the same order.
    if (!same_bits(s.WLOBS, entry.row->WLOBS) || !same_bits(s.WLTOL, entry.row->WLTOL) ||
        !same_bits(s.CODE1, entry.row->CODE1)) {
      throw std::logic_error("a build's line entry does not match its table row");
    }
    s.ILINE = static_cast<std::int32_t>(entry.record);
    textio::read_fields(units, deck::line_list_unit, *entry.text, deck::line_list_record, line_list.targets());
    return deck::SearchOutcome::found;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
};

std::string resolved_or_fail(std::string_view name, int unit) {
  std::optional<std::string> path = textio::resolve_path(name);
  if (!path) throw IoError(ErrorNumber::file_name_error, unit, std::string(textio::unknown_path));
  return *path;
}

// The model file must be there and readable before anything is written: a
// session would stop at it after writing END.
void check_model(textio::Units& units, const std::string& model) {
  deck::RunState s;
  s.MODFILE.assign(model);
  textio::OpenRequest request = deck::model_request(s.MODFILE.view());
  request.read_only = true;
  units.open_unit(request);
  units.fetch_record(deck::model_unit);
  units.close_unit(deck::model_unit);
}

// The table's model checked as check_model does, a failure named on the
// table's model line before it is reported as the session reports it: the
// report names only the file, not where the build took its name from.
void check_table_model(textio::Units& units, const LineTable& table, std::ostream& err) {
  if (!table.model) return;
  try {
    check_model(units, *table.model);
  } catch (const IoError& error) {
    const std::string name = shown_text(*table.model);
    // A model named by --model has no line of the table.
    err << diagnostic(table.model_line == 0 ? table.path : file_line(table.path, table.model_line), Severity::error,
                      error.number() == ErrorNumber::file_not_found ? "the model file " + name + " does not exist"
                                                                    : "the model file " + name + " cannot be read")
        << '\n';
    throw;
  }
}

// A file that cannot be made because its directory refuses new files is
// reported by the session as the file it wanted (the journal, which may not
// even exist): the directory, the cause, is named first.
void say_refused_directory(const IoError& error, std::ostream& err) {
  const std::optional<int> os_error = error.os_error();
  if (!os_error || (*os_error != EACCES && *os_error != EPERM && *os_error != EROFS)) return;
  const std::size_t slash = error.path().rfind('/');
  if (slash == std::string::npos) return;
  const std::string directory = slash == 0 ? std::string("/") : error.path().substr(0, slash);
  if (::access(directory.c_str(), W_OK) == 0) return;
  err << diagnostic(directory, Severity::error,
                    "no new file can be made in this directory, where a build writes its deck and journal")
      << '\n';
}

}  // namespace

int build_deck(textio::Units& units, const BuildRequest& request, std::ostream& out, std::ostream& err) {
  const std::optional<LineTable> read = read_table(units, request.table, TableUse::build, request.table_options, err);
  if (!read) return textio::exit_code(textio::ExitStatus::table_error);
  const LineTable& table = *read;
  // A table with errors writes nothing, but its good rows are still looked
  // up, so that one run names every problem of the table.
  const bool malformed = !table.errors.empty();
  err << table_warning_lines(table);
  err << table_error_lines(table);
  const std::vector<MeasuredLine> rows = table_rows(table);

  // What a session opens, in its order (journal, deck, line list), then the
  // model it would open at the end. Nothing is written for a malformed table,
  // so neither journal nor deck matters then.
  std::optional<JournalLock> journal_lock;
  std::string journal;
  std::string deck_path;
  if (!malformed) {
    journal = resolved_or_fail(deck::journal_name, deck::journal_unit);
    textio::require_journal_kind(journal, deck::journal_unit, journal);
    journal_lock.emplace(journal);
    deck_path = resolved_or_fail(request.deck ? std::string(*request.deck) : textio::default_unit_name(deck::deck_unit),
                                 deck::deck_unit);
    if (file_exists(deck_path)) throw IoError(ErrorNumber::cannot_overwrite, deck::deck_unit, deck_path, EEXIST);
  }
  std::string list;
  textio::UnitMark start{};
  std::vector<RowOutcome> outcomes;
  try {
    if (!malformed || !rows.empty()) {
      list = open_table_list(units, request.line_list, err);
      start = units.mark(line_list_unit);
    }
    // A malformed table's model is checked after its rows are looked up, so
    // that a missing model stops nothing.
    if (!malformed) check_table_model(units, table, err);
    if (!malformed || !rows.empty()) outcomes = search_table(units, rows, request.scan);
  } catch (const IoError& error) {
    // A malformed table keeps its status: what stopped the look-up is said
    // as the session would say it, and the rows are not looked up.
    if (!malformed) throw;
    err << textio::format_io_report(error);
    err << table.path << ": " << counted(table.errors.size(), "table error", "table errors") << "; nothing written\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }

  // Why rows are not found, when the list can say it: read once more, for them alone.
  std::vector<const MeasuredLine*> unmatched;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].kind == RowOutcome::Kind::not_found) unmatched.push_back(&rows[i]);
  }
  ListSurvey survey;
  if (!unmatched.empty() && units.find(line_list_unit)->regular) {
    survey = survey_list(units, start, unmatched, request.scan);
  }
  std::size_t unmatched_seen = 0;

  std::vector<char> left_out(rows.size(), 0);
  std::size_t missing = 0;
  std::size_t nearer = 0;
  bool stopped = false;
  std::vector<FoundRecords::Entry> found;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const MeasuredLine& row = rows[i];
    const RowOutcome& outcome = outcomes[i];
    const std::string place = file_line(table.path, row.row);
    switch (outcome.kind) {
      case RowOutcome::Kind::found:
        found.push_back({&row, outcome.record, &outcome.text});
        if (outcome.nearer != 0) {
          ++nearer;
          err << diagnostic(place, Severity::warning,
                            "record " + std::to_string(outcome.record) + " at " +
                                in_row_units(outcome.wavelength, row) + " is taken, " +
                                in_row_units(wavelength_distance(outcome.wavelength, row), row) + " away, but record " +
                                std::to_string(outcome.nearer) + " at " + in_row_units(outcome.nearer_wavelength, row) +
                                " matches too, " +
                                in_row_units(wavelength_distance(outcome.nearer_wavelength, row), row) +
                                " away (a session takes the first match; narrow the tolerance to take the nearer)")
              << '\n';
        }
        break;
      case RowOutcome::Kind::not_found:
        left_out[i] = 1;
        err << diagnostic(
                   place, request.skip_missing && !malformed ? Severity::warning : Severity::error,
                   not_found_text(row, list) +
                       (survey.rows.empty() ? std::string() : nearest_of_code(survey.rows[unmatched_seen], row)) +
                       (request.skip_missing && !malformed ? "; left out" : ""))
            << '\n';
        ++missing;
        ++unmatched_seen;
        break;
      case RowOutcome::Kind::stopped: {
        stopped = true;
        err << diagnostic(place, Severity::error, stopped_text(outcome, list)) << '\n';
        break;
      }
    }
  }
  if (const std::string hint = angstrom_hint(survey, unmatched); !hint.empty()) {
    err << diagnostic(table.path, Severity::warning, hint) << '\n';
  }
  if (malformed) {
    try {
      check_table_model(units, table, err);
    } catch (const IoError&) {
      // Said on the model line; a malformed table's status stands.
    }
  }
  // The rows taken where a nearer record matches, for a summary.
  const std::string nearer_count =
      nearer == 0 ? std::string()
                  : ", " + counted(nearer, "row takes", "rows take") + " a record where a nearer one matches";
  if (malformed) {
    err << table.path << ": " << counted(table.errors.size(), "table error", "table errors");
    if (missing != 0) err << ", " << counted(missing, "row", "rows") << " not found";
    if (stopped) err << ", a search stopped by an unreadable record";
    err << nearer_count << "; nothing written\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }
  if (stopped) units.fail(ErrorNumber::input_conversion, deck::line_list_unit);
  if (missing != 0 && !request.skip_missing) {
    err << table.path << ": " << counted(missing, "row", "rows") << " not found" << nearer_count
        << "; nothing written (--skip-missing builds the deck without them)\n";
    return textio::exit_code(textio::ExitStatus::negative_result);
  }

  // A signal from here on removes the temporaries, as a session's does its empty files.
  textio::remove_leftovers_on_signals();
  try {
    // The deck and the journal as the session writes them, on temporaries.
    BuildTemporary new_journal(journal_target(journal), deck::journal_unit);
    copy_journal(journal, new_journal);
    BuildTemporary new_deck(deck_path, deck::deck_unit);

    deck::RunSetup setup = deck::session_setup();
    setup.journal.name = new_journal.path();
    setup.journal_shown_as = journal;
    // The real journal is held by journal_lock and kept as NAME~ by replace_journal, not by the session on its
    // temporary.
    setup.journal.exclusive = false;
    setup.journal.backup_before_cut = false;
    // A journal the session could only read fails at its first write there too.
    setup.journal.read_only = !journal_lock->writable();
    // Both are thrown away whole if the build fails: written in large writes.
    setup.journal.buffered_writes = true;
    setup.deck.buffered_writes = true;
    setup.deck.name = new_deck.path();
    setup.deck.status = textio::FileStatus::old_file;
    setup.deck_shown_as = deck_path;
    setup.open_line_list = false;
    FoundRecords lookup(std::move(found));
    setup.lookup = &lookup;

    units.script_console(answer_script(table, left_out));
    deck::run(units, setup);

    const std::optional<std::string> kept =
        put_in_place(new_deck, new_journal, journal_lock->journal_exists(), journal);

    out << table.path << ": " << counted(rows.size() - missing, "row", "rows") << " built, " << missing << " skipped"
        << nearer_count << "; deck " << deck_path;
    if (kept) out << "; previous journal kept as " << *kept;
    out << '\n';
  } catch (const IoError& error) {
    say_refused_directory(error, err);
    throw;
  }
  return textio::exit_code(textio::ExitStatus::success);
}

}  // namespace ewdeck::tools
