#include "tools/table/deck_build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_entry.h"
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
#include "textio/scan_workers.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/field_diagnosis.h"
#include "tools/line_list/list_file.h"
#include "tools/line_list/shown_text.h"
#include "tools/table/answer_script.h"
#include "tools/table/build_files.h"
#include "tools/table/decoded_records.h"
#include "tools/table/line_table.h"
#include "tools/table/list_survey.h"
#include "tools/table/row_search_report.h"
#include "tools/table/star_directory.h"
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
    // The record's values when they were decoded once for several stars.
    const DecodedRecord* decoded = nullptr;
    // The row's first journal records, when they were edited once for several stars.
    const deck::EditedLineStart* start = nullptr;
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
    edited_ = nullptr;
    if (entry.decoded != nullptr) {
      entry.decoded->assign(line_list.targets());
      edited_ = entry.decoded->edited();
    } else {
      textio::read_fields(units, deck::line_list_unit, *entry.text, deck::line_list_record, line_list.targets());
    }
    return deck::SearchOutcome::found;
  }

  const deck::EditedLineRecords* edited_after_search() const override { return edited_; }
  const deck::EditedLineStart* edited_before_search() const override {
    return next_ < entries_.size() ? entries_[next_].start : nullptr;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  const deck::EditedLineRecords* edited_ = nullptr;  // the last record's, when edited once for every star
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

// One deck's build: its table, where its files go, and what the one pass
// found for its rows.
struct DeckPlan {
  LineTable table;
  // The table's rows in order, in `table`; and what the pass found for each,
  // held by whoever ran the pass (a wide table's rows are shared by every star).
  std::vector<const MeasuredLine*> rows;
  bool malformed = false;
  std::optional<JournalLock> journal_lock;
  std::string journal;
  std::string deck_path;
  std::vector<const RowOutcome*> outcomes;
  // Judged from the outcomes: what the session is given.
  std::vector<char> left_out;
  std::size_t missing = 0;
  std::string nearer_count;
  std::vector<FoundRecords::Entry> found;
};

// The table taken, its warnings and errors said.
void take_table(DeckPlan& plan, LineTable table, std::ostream& err) {
  plan.table = std::move(table);
  // A table with errors writes nothing, but its good rows are still looked
  // up, so that one run names every problem of the table.
  plan.malformed = !plan.table.errors.empty();
  err << table_warning_lines(plan.table);
  err << table_error_lines(plan.table);
  for (const TableSection& section : plan.table.sections) {
    for (const MeasuredLine& row : section.rows) plan.rows.push_back(&row);
  }
}

// What a session opens, in its order (journal, deck), in `directory` (empty:
// the working directory). Nothing is written for a malformed table, so
// neither journal nor deck matters then.
void plan_files(const BuildRequest& request, DeckPlan& plan, const std::string& directory) {
  if (plan.malformed) return;
  const std::string prefix = directory.empty() ? std::string() : directory + '/';
  plan.journal = resolved_or_fail(prefix + std::string(deck::journal_name), deck::journal_unit);
  textio::require_journal_kind(plan.journal, deck::journal_unit, plan.journal);
  plan.journal_lock.emplace(plan.journal);
  plan.deck_path = resolved_or_fail(
      prefix + (request.deck ? std::string(*request.deck) : textio::default_unit_name(deck::deck_unit)),
      deck::deck_unit);
  if (file_exists(plan.deck_path))
    throw IoError(ErrorNumber::cannot_overwrite, deck::deck_unit, plan.deck_path, EEXIST);
}

// Every row's outcome named; the status when the build stops here, none
// when its deck is to be written. A search stopped by an unreadable record
// ends the run with error 64, as the session would.
std::optional<int> judge_plan(textio::Units& units, const BuildRequest& request, DeckPlan& plan,
                              const std::string& list, textio::UnitMark start, std::ostream& err) {
  const LineTable& table = plan.table;
  const std::vector<const MeasuredLine*>& rows = plan.rows;
  const std::vector<const RowOutcome*>& outcomes = plan.outcomes;
  const bool malformed = plan.malformed;
  // Why rows are not found, when the list can say it: read once more, for them alone.
  std::vector<const MeasuredLine*> unmatched;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i]->kind == RowOutcome::Kind::not_found) unmatched.push_back(rows[i]);
  }
  ListSurvey survey;
  if (!unmatched.empty() && units.find(line_list_unit)->regular) {
    survey = survey_list(units, start, unmatched, request.scan);
  }
  std::size_t unmatched_seen = 0;

  plan.left_out.assign(rows.size(), 0);
  std::size_t missing = 0;
  std::size_t nearer = 0;
  bool stopped = false;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const MeasuredLine& row = *rows[i];
    const RowOutcome& outcome = *outcomes[i];
    // Named only for a row that has something said of it: most rows are simply found.
    const auto place = [&] { return file_line(table.path, row.row); };
    switch (outcome.kind) {
      case RowOutcome::Kind::found:
        plan.found.push_back({&row, outcome.record, &outcome.text});
        if (outcome.nearer != 0) {
          ++nearer;
          err << diagnostic(place(), Severity::warning,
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
        plan.left_out[i] = 1;
        err << diagnostic(
                   place(), request.skip_missing && !malformed ? Severity::warning : Severity::error,
                   not_found_text(row, list) +
                       (survey.rows.empty() ? std::string() : nearest_of_code(survey.rows[unmatched_seen], row)) +
                       (request.skip_missing && !malformed ? "; left out" : ""))
            << '\n';
        ++missing;
        ++unmatched_seen;
        break;
      case RowOutcome::Kind::stopped: {
        stopped = true;
        err << diagnostic(place(), Severity::error, stopped_text(outcome, list)) << '\n';
        break;
      }
    }
  }
  plan.missing = missing;
  if (const std::string hint =
          angstrom_hint(survey, unmatched, table.units_in_lines ? units_line_remedy : units_option_remedy);
      !hint.empty()) {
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
  plan.nearer_count = nearer == 0
                          ? std::string()
                          : ", " + counted(nearer, "row takes", "rows take") + " a record where a nearer one matches";
  if (malformed) {
    err << table.path << ": " << counted(table.errors.size(), "table error", "table errors");
    if (missing != 0) err << ", " << counted(missing, "row", "rows") << " not found";
    if (stopped) err << ", a search stopped by an unreadable record";
    err << plan.nearer_count << "; nothing written\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }
  if (stopped) units.fail(ErrorNumber::input_conversion, deck::line_list_unit);
  if (missing != 0 && !request.skip_missing) {
    err << table.path << ": " << counted(missing, "row", "rows") << " not found" << plan.nearer_count
        << "; nothing written (--skip-missing builds the deck without them)\n";
    return textio::exit_code(textio::ExitStatus::negative_result);
  }
  return std::nullopt;
}

// The session run on the plan's table, its deck and journal written to the
// temporaries. The plan is left as it was, so that its session can be run
// again.
void run_session(textio::Units& units, const DeckPlan& plan, const BuildTemporary& new_journal,
                 const BuildTemporary& new_deck) {
  deck::RunSetup setup = deck::session_setup();
  setup.journal.name = new_journal.path();
  setup.journal_shown_as = plan.journal;
  // The real journal is held by journal_lock and kept as NAME~ by replace_journal, not by the session on its
  // temporary.
  setup.journal.exclusive = false;
  setup.journal.backup_before_cut = false;
  // A journal the session could only read fails at its first write there too.
  setup.journal.read_only = !plan.journal_lock->writable();
  // Both are thrown away whole if the build fails: written in large writes.
  setup.journal.buffered_writes = true;
  setup.deck.buffered_writes = true;
  setup.deck.name = new_deck.path();
  setup.deck.status = textio::FileStatus::old_file;
  setup.deck_shown_as = plan.deck_path;
  setup.open_line_list = false;
  FoundRecords lookup(plan.found);
  setup.lookup = &lookup;

  // Each row's four answers were read once already, as the table's values:
  // the session takes those instead of reading the same texts again.
  std::vector<std::string> answers = answer_script(plan.table, plan.left_out);
  std::vector<std::optional<float>> read_as = scripted_readings(answers, plan.rows, plan.left_out);
  units.script_console(std::move(answers), std::move(read_as));
  deck::run(units, setup);
}

// The written deck and journal put in place, and the build's line said.
void put_plan_in_place(DeckPlan& plan, BuildTemporary& new_deck, BuildTemporary& new_journal, std::ostream& out) {
  const std::optional<std::string> kept =
      put_in_place(new_deck, new_journal, plan.journal_lock->journal_exists(), plan.journal);

  out << plan.table.path << ": " << counted(plan.rows.size() - plan.missing, "row", "rows") << " built, "
      << plan.missing << " skipped" << plan.nearer_count << "; deck " << plan.deck_path;
  if (kept) out << "; previous journal kept as " << *kept;
  out << '\n';
}

// The deck and the journal as the session writes them, on temporaries, then
// put in place.
void write_plan(textio::Units& units, DeckPlan& plan, std::ostream& out, std::ostream& err) {
  try {
    BuildTemporary new_journal(journal_target(plan.journal), deck::journal_unit);
    copy_journal(plan.journal, new_journal);
    BuildTemporary new_deck(plan.deck_path, deck::deck_unit);
    run_session(units, plan, new_journal, new_deck);
    put_plan_in_place(plan, new_deck, new_journal, out);
  } catch (const IoError& error) {
    say_refused_directory(error, err);
    throw;
  }
}

// A star's directory, made when it is missing, as the build's first write
// there. True when this call made it.
bool make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST) return false;
  const int error = errno;
  throw IoError(error == EACCES || error == EPERM ? ErrorNumber::permission_denied : ErrorNumber::open_failure,
                deck::journal_unit, path, error);
}

// The directories a group of stars made, removed again (when still empty)
// unless kept: a star whose build a failure stopped before it began has none.
class MadeDirectories {
 public:
  MadeDirectories() = default;
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;
  ~MadeDirectories() {
    for (auto made = paths_.rbegin(); made != paths_.rend(); ++made) {
      if (!made->empty()) ::rmdir(made->c_str());
    }
  }
  void add(std::string path) { paths_.push_back(std::move(path)); }
  // The first `count` stay, whatever happens.
  void keep_first(std::size_t count) {
    for (std::size_t i = 0; i < count && i < paths_.size(); ++i) paths_[i].clear();
  }

 private:
  std::vector<std::string> paths_;  // empty: not made here, or kept
};

// One star's session run on a worker, its files not yet in place.
struct WorkerSession {
  std::unique_ptr<BuildTemporary> journal;
  std::unique_ptr<BuildTemporary> deck;
  std::exception_ptr failure;
};

// The stars' sessions handed out in star order to the threads that ask, and
// put in place in that order by the thread that began them all, which also
// runs the next star itself when no other thread has taken it. Stars taken
// run at most `ahead` past the last put in place, so that the files held
// open stay few.
class SessionQueue {
 public:
  SessionQueue(std::size_t count, std::size_t ahead) : sessions_(count), done_(count, 0), ahead_(ahead) {}

  // The next star for a thread that runs sessions; none when all are taken or the build stops.
  std::optional<std::size_t> take() {
    std::unique_lock lock(mutex_);
    ++runners_waiting_;
    window_.wait(lock, [&] { return stopped_ || next_ == sessions_.size() || next_ < placed_ + ahead_; });
    --runners_waiting_;
    if (stopped_ || next_ == sessions_.size()) return std::nullopt;
    const std::size_t i = next_++;
    // The last star taken: the threads still waiting have nothing more to take.
    if (next_ == sessions_.size() && runners_waiting_ != 0) {
      lock.unlock();
      window_.notify_all();
    }
    return i;
  }
  // Star `i` for the placing thread: taken here when no thread has taken it;
  // false when another has (wait_for then waits for it).
  bool take_here(std::size_t i) {
    bool last = false;
    {
      const std::lock_guard lock(mutex_);
      if (next_ != i) return false;
      ++next_;
      last = next_ == sessions_.size() && runners_waiting_ != 0;
    }
    if (last) window_.notify_all();  // nothing left for the others
    return true;
  }
  void finish(std::size_t i) {
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      done_[i] = 1;
      wake = placer_waits_for_ == i;
    }
    if (wake) placer_.notify_one();
  }
  void wait_for(std::size_t i) {
    std::unique_lock lock(mutex_);
    placer_waits_for_ = i;
    placer_.wait(lock, [&] { return done_[i] != 0; });
    placer_waits_for_ = nobody;
  }
  // Only a thread held back by the window is woken: one star more may run.
  void placed(std::size_t count) {
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      placed_ = count;
      wake = runners_waiting_ != 0;
    }
    if (wake) window_.notify_one();
  }
  // No star is taken any more.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    window_.notify_all();
  }
  WorkerSession& session(std::size_t i) { return sessions_[i]; }

 private:
  static constexpr std::size_t nobody = static_cast<std::size_t>(-1);
  std::mutex mutex_;
  std::condition_variable window_;  // the threads that run sessions wait here
  std::condition_variable placer_;  // the placing thread waits here
  std::vector<WorkerSession> sessions_;
  std::vector<char> done_;
  std::size_t next_ = 0;    // the next star to hand out
  std::size_t placed_ = 0;  // the stars put in place
  std::size_t ahead_;
  std::size_t runners_waiting_ = 0;
  std::size_t placer_waits_for_ = nobody;
  bool stopped_ = false;
};

// Every star built with its session run on the scan workers, each on units of
// its own, and put in place one by one in star order as its session ends.
// What is said and what is left is what the stars built one after another
// give: a failure, of a star's directory or its session, comes after the
// stars before it are in place, and no star after it keeps a file or a
// directory made for it.
void write_on_workers(const std::vector<std::unique_ptr<DeckPlan>>& plans, const std::vector<std::string>& directories,
                      std::size_t threads, std::ostream& out, std::ostream& err) {
  MadeDirectories made;
  std::exception_ptr directory_failure;
  std::size_t ready = 0;  // the stars whose directory is there
  for (; ready < plans.size(); ++ready) {
    try {
      made.add(make_directory(directories[ready]) ? directories[ready] : std::string());
    } catch (const IoError&) {
      directory_failure = std::current_exception();
      break;
    }
  }
  SessionQueue queue(ready, 4 * threads);
  const auto run_one = [&](std::size_t i) {
    WorkerSession& session = queue.session(i);
    const DeckPlan& plan = *plans[i];
    try {
      session.journal = std::make_unique<BuildTemporary>(journal_target(plan.journal), deck::journal_unit);
      copy_journal(plan.journal, *session.journal);
      session.deck = std::make_unique<BuildTemporary>(plan.deck_path, deck::deck_unit);
      textio::Units units;
      run_session(units, plan, *session.journal, *session.deck);
    } catch (...) {
      session.failure = std::current_exception();
    }
    queue.finish(i);
  };
  std::exception_ptr placing_failure;
  std::size_t begun = 0;  // the stars whose directory stays: those put in place, and the one that failed
  auto task = [&](std::size_t t) {
    if (t != 0) {
      while (const std::optional<std::size_t> i = queue.take()) run_one(*i);
      return;
    }
    try {
      for (std::size_t i = 0; i < ready; ++i) {
        if (queue.take_here(i)) {
          run_one(i);
        } else {
          queue.wait_for(i);
        }
        begun = i + 1;
        WorkerSession& session = queue.session(i);
        try {
          if (session.failure) std::rethrow_exception(session.failure);
          put_plan_in_place(*plans[i], *session.deck, *session.journal, out);
        } catch (const IoError& error) {
          say_refused_directory(error, err);
          throw;
        }
        // Its files are in place: the temporaries' names are gone.
        session.deck.reset();
        session.journal.reset();
        queue.placed(i + 1);
      }
    } catch (...) {
      placing_failure = std::current_exception();
      queue.stop();
    }
  };
  textio::scan_workers().run(std::min(threads, std::max<std::size_t>(ready, 1)), task);
  made.keep_first(begun);
  if (placing_failure) std::rethrow_exception(placing_failure);
  if (directory_failure) std::rethrow_exception(directory_failure);
}

// Lines for an unbuffered stream gathered and handed on in one piece: when
// asked, and in any case as the gatherer goes (an exception on its way to
// its report finds them said before it).
class GatheredLines {
 public:
  explicit GatheredLines(std::ostream& to) : to_(to) {}
  GatheredLines(const GatheredLines&) = delete;
  GatheredLines& operator=(const GatheredLines&) = delete;
  ~GatheredLines() { hand_on(); }
  std::ostream& stream() noexcept { return text_; }
  void hand_on() {
    const std::string text = std::move(text_).str();
    text_.str({});
    if (!text.empty()) to_ << text;
  }

 private:
  std::ostream& to_;
  std::ostringstream text_;
};

int build_each_star(textio::Units& units, const BuildRequest& request, std::ostream& out, std::ostream& err) {
  // Everything said before the first deck is written goes out in one write:
  // the error stream is unbuffered, and a hundred stars' summaries and
  // warnings were a thousand writes.
  GatheredLines gathered(err);
  std::ostream& said = gathered.stream();
  std::optional<StarTables> stars =
      read_each_star(units, request.table, request.table_options, said, textio::scan_threads(request.scan));
  if (!stars) return textio::exit_code(textio::ExitStatus::table_error);
  bool refused = false;
  for (const std::string& name : stars->names) {
    if (const std::string_view reason = unsafe_directory_reason(name); !reason.empty()) {
      said << diagnostic(file_line(stars->path, stars->header_line), Severity::error,
                         "the star " + shown_text(name) + " cannot name a directory: " + std::string(reason))
           << '\n';
      refused = true;
    }
  }
  if (refused) {
    said << stars->path << ": nothing written\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }

  const std::string directory = std::string(*request.each_star);
  std::vector<std::unique_ptr<DeckPlan>> plans;
  bool malformed = false;
  for (std::size_t i = 0; i < stars->tables.size(); ++i) {
    said << stars->summaries[i];
    auto plan = std::make_unique<DeckPlan>();
    take_table(*plan, std::move(stars->tables[i]), said);
    malformed = malformed || plan->malformed;
    plans.push_back(std::move(plan));
  }
  if (malformed) {
    said << stars->path << ": table errors; nothing written for any star\n";
    return textio::exit_code(textio::ExitStatus::table_error);
  }
  for (std::size_t i = 0; i < plans.size(); ++i) plan_files(request, *plans[i], directory + '/' + stars->names[i]);

  // The rows of every star are the table's rows: looked up once, in one pass.
  std::vector<MeasuredLine> rows;
  // A table line's place among them, by the line's number.
  std::vector<std::size_t> row_at;
  constexpr std::size_t no_row = static_cast<std::size_t>(-1);
  for (const auto& plan : plans) {
    for (const MeasuredLine* row : plan->rows) {
      if (row->row >= row_at.size()) row_at.resize(std::max(row->row + 1, 2 * row_at.size()), no_row);
      if (row_at[row->row] == no_row) {
        row_at[row->row] = rows.size();
        rows.push_back(*row);
      }
    }
  }
  const std::string list = open_table_list(units, request.line_list, said);
  const textio::UnitMark start = units.mark(line_list_unit);
  for (const auto& plan : plans) check_table_model(units, plan->table, said);
  const std::vector<RowOutcome> outcomes = search_table(units, rows, request.scan);

  std::optional<int> failed;
  for (const auto& plan : plans) {
    for (const MeasuredLine* row : plan->rows) plan->outcomes.push_back(&outcomes[row_at[row->row]]);
    if (const std::optional<int> status = judge_plan(units, request, *plan, list, start, said)) {
      failed = std::max(failed.value_or(0), *status);
    }
  }
  if (failed) return *failed;

  // A record the rows of many stars take is decoded once; a record that does
  // not decode is left to each session, which fails on it as it would.
  // Each on the scan workers, every thread its share of the rows.
  std::vector<std::optional<DecodedRecord>> decoded(rows.size());
  std::vector<std::optional<deck::EditedLineStart>> starts(rows.size());
  const std::size_t decoders = std::clamp<std::size_t>(textio::scan_threads(request.scan), 1, rows.size() / 16 + 1);
  std::vector<std::exception_ptr> decode_failures(decoders);
  auto decode = [&](std::size_t t) {
    try {
      for (std::size_t i = t; i < rows.size(); i += decoders) {
        if (outcomes[i].kind != RowOutcome::Kind::found) continue;
        decoded[i] = DecodedRecord::of(outcomes[i].text);
        starts[i] = deck::edit_line_start(rows[i].WLOBS, rows[i].WLTOL);
      }
    } catch (...) {
      decode_failures[t] = std::current_exception();
    }
  };
  textio::scan_workers().run(decoders, decode);
  for (const std::exception_ptr& failure : decode_failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (const auto& plan : plans) {
    for (FoundRecords::Entry& entry : plan->found) {
      const std::size_t at = row_at[entry.row->row];
      if (decoded[at]) entry.decoded = &*decoded[at];
      if (starts[at]) entry.start = &*starts[at];
    }
  }

  gathered.hand_on();
  textio::remove_leftovers_on_signals();
  make_directory(directory);
  std::vector<std::string> directories;
  for (const std::string& name : stars->names) directories.push_back(directory + '/' + name);
  // With threads to spare, as many sessions at once as a scan has threads.
  const std::size_t threads = plans.size() > 1 ? textio::scan_threads(request.scan) : 1;
  if (threads < 2) {
    for (std::size_t i = 0; i < plans.size(); ++i) {
      make_directory(directories[i]);
      write_plan(units, *plans[i], out, err);
    }
  } else {
    write_on_workers(plans, directories, threads, out, err);
  }
  return textio::exit_code(textio::ExitStatus::success);
}

}  // namespace

int build_deck(textio::Units& units, const BuildRequest& request, std::ostream& out, std::ostream& err) {
  if (request.each_star) return build_each_star(units, request, out, err);
  DeckPlan plan;
  std::optional<LineTable> read = read_table(units, request.table, TableUse::build, request.table_options, err);
  if (!read) return textio::exit_code(textio::ExitStatus::table_error);
  take_table(plan, std::move(*read), err);
  const LineTable& table = plan.table;
  const bool malformed = plan.malformed;
  plan_files(request, plan, {});
  const std::vector<MeasuredLine> rows = table_rows(plan.table);
  std::vector<RowOutcome> outcomes;

  std::string list;
  textio::UnitMark start{};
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

  for (const RowOutcome& outcome : outcomes) plan.outcomes.push_back(&outcome);
  if (const std::optional<int> status = judge_plan(units, request, plan, list, start, err)) return *status;

  // A signal from here on removes the temporaries, as a session's does its empty files.
  textio::remove_leftovers_on_signals();
  write_plan(units, plan, out, err);
  return textio::exit_code(textio::ExitStatus::success);
}

}  // namespace ewdeck::tools
