// Field input: any record through any input field list the program reads,
// decoded into the run variables the program itself points that list at; and
// any line list searched by the fast line-list search and by the plain one.
//
// Input: one byte choosing the list (or the search), one byte filling the run
// state before the read, then the record (for the search: its settings, then
// the line list).
//
// Properties:
//  - the outcome is done, or the conversion error (64) of the list's unit;
//  - the whole run state afterwards is exactly what a literal reading of the
//    column rules gives (reference_decoding.h) into the variables the record
//    layout names: an accepted field never touches a variable its list does
//    not name, a refused field leaves it and every later variable as they
//    were, and every value is the one the rules give;
//  - a refusal names a field inside the record whose characters, decoded
//    alone by its own decoder, are refused for the same reason at the same
//    character;
//  - a line-list record the bulk check calls plain decodes without error, in
//    either way of classifying and in a buffer as on its own;
//  - the fast search (bulk check, bound, exact test, threads) ends exactly as
//    a record-by-record read with the match test does on the same bytes: the
//    same record taken or the same conversion error, the same ILINE, every
//    run variable the same, and the line list at the same place.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "fuzz_check.h"
#include "reference_decoding.h"
#include "textio/input_editing.h"
#include "textio/io_error.h"
#include "textio/plain_record.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace {

using ewdeck::deck::RunState;
using ewdeck::textio::FieldList;
using ewdeck::textio::InTarget;

static_assert(std::is_trivially_copyable_v<RunState>, "the run state is compared byte by byte");

// The variables each record layout names, in field order, as the record
// layouts of the line list, the journal and the model file list them.
std::vector<InTarget> line_list_variables(RunState& s) {
  return {&s.WL,    &s.GFLOG,        &s.CODE,     &s.E,      &s.XJ,     s.LABEL.span(),  &s.EP,
          &s.XJP,   s.LABELP.span(), &s.GAMMAR,   &s.GAMMAS, &s.GAMMAW, s.REF.span(),    &s.NBLO,
          &s.NBUP,  &s.ISO1,         &s.X1,       &s.ISO2,   &s.X2,     s.OTHER1.span(), s.OTHER2.span(),
          &s.LANDE, &s.LANDEG,       &s.ISOSHIFT, &s.ALPHA};
}

std::vector<InTarget> journal_record_variable(RunState& s, std::size_t record) {
  const InTarget in_order[] = {s.CARD.span(), &s.WLOBS,  &s.WLTOL,  &s.EW,   &s.GFLOG, s.REF.span(),
                               &s.XJ,         &s.E,      &s.XJP,    &s.EP,   &s.CODE,  &s.NELION,
                               &s.GAMMAR,     &s.GAMMAS, &s.GAMMAW, &s.ALPHA};
  return {in_order[record]};
}

struct Read {
  int unit;
  FieldList fields;
  std::vector<InTarget> program;    // where the program points the list
  std::vector<InTarget> reference;  // what the layout names, in the other copy
};

constexpr std::size_t journal_records = ewdeck::deck::journal_entry_records;
constexpr std::size_t line_list_choice = journal_records;
constexpr std::size_t model_choice = journal_records + 1;
constexpr std::size_t search_choice = journal_records + 2;
constexpr std::size_t choices = journal_records + 3;

Read choose(std::size_t choice, RunState& program, RunState& reference, const ewdeck::deck::RecordTargets& line_list) {
  if (choice < journal_records) {
    const auto targets = ewdeck::deck::journal_entry_targets(program);
    return {ewdeck::deck::journal_unit,
            ewdeck::deck::journal_entry_layout.at(choice),
            {targets.at(choice)},
            journal_record_variable(reference, choice)};
  }
  if (choice == line_list_choice) {
    const auto targets = line_list.targets();
    return {ewdeck::deck::line_list_unit,
            ewdeck::deck::line_list_layout,
            {targets.begin(), targets.end()},
            line_list_variables(reference)};
  }
  FUZZ_CHECK(choice == model_choice);
  return {ewdeck::deck::model_unit, ewdeck::deck::whole_card, {program.C.span()}, {reference.C.span()}};
}

// The reason of a refusal belongs to the field it names, and that field lies
// inside the record.
void check_refusal(std::string_view record, const Read& read, bool accepted) {
  const ewdeck::textio::RecordResult result = ewdeck::textio::decode_record(record, read.fields, read.program);
  FUZZ_CHECK(result.ok() == accepted);
  if (result.ok()) return;
  FUZZ_CHECK(result.first_column >= 1 && result.width >= 1 && result.last_column() <= record.size());
  const std::string_view text = record.substr(result.first_column - 1, result.width);
  const ewdeck::textio::FieldCode* code = nullptr;
  std::size_t variable = 0;
  for (const ewdeck::textio::FieldCode& c : read.fields) {
    if (c.consumes_value() && variable++ == result.variable) {
      code = &c;
      break;
    }
  }
  FUZZ_CHECK(code != nullptr && code->kind != ewdeck::textio::FieldKind::text);
  std::int32_t integer = 0;
  float real = 0.0F;
  const ewdeck::textio::FieldResult alone = code->kind == ewdeck::textio::FieldKind::integer
                                                ? ewdeck::textio::decode_integer(text, integer)
                                                : ewdeck::textio::decode_real(text, code->digits, real);
  FUZZ_CHECK(alone.error == result.error && alone.character == result.character);
  const char* const end = text.data() + text.size();
  FUZZ_CHECK(alone.stop >= text.data() && alone.stop <= end);
  FUZZ_CHECK(alone.character == (alone.stop != end ? *alone.stop : '\0'));
}

// The bulk check speaks only for records it can prove readable.
void check_plain(std::string_view record, bool decoded, char after) {
  static const ewdeck::textio::PlainRecordCheck widest(ewdeck::deck::line_list_layout);
  static const ewdeck::textio::PlainRecordCheck sixteen(ewdeck::deck::line_list_layout,
                                                        ewdeck::textio::PlainRecordCheck::Blocks::sixteen);
  const bool plain = widest.is_plain(record);
  FUZZ_CHECK(sixteen.is_plain(record) == plain);
  if (plain) FUZZ_CHECK(decoded);
  // In a reader's buffer the bytes after the record are whatever comes next.
  std::string buffer(record);
  buffer.append(ewdeck::textio::PlainRecordCheck::window, after);
  FUZZ_CHECK(widest.is_plain_in_buffer(std::string_view(buffer).substr(0, record.size())) == plain);
}

struct SearchEnd {
  std::optional<ewdeck::deck::SearchOutcome> outcome;
  std::optional<ewdeck::textio::ErrorNumber> error;
  int unit = 0;
  std::int64_t position = 0;  // where the line list stands afterwards
};

// The fast search, through a line-list unit as the program opens it.
SearchEnd fast_search(const std::string& path, RunState& s, const ewdeck::textio::ScanOptions& options) {
  ewdeck::textio::Units units(-1, -1);
  ewdeck::textio::OpenRequest request{};
  request.number = ewdeck::deck::line_list_unit;
  request.name = path;
  request.status = ewdeck::textio::FileStatus::old_file;
  request.read_only = true;
  request.shared = true;
  request.record_length = 160;
  units.open_unit(request);
  const ewdeck::deck::RecordTargets line_list(s);
  SearchEnd end;
  try {
    end.outcome = ewdeck::deck::search_line_list(units, s, line_list, options);
  } catch (const ewdeck::textio::IoError& error) {
    end.error = error.number();
    end.unit = error.unit();
  }
  end.position = units.find(ewdeck::deck::line_list_unit)->position;
  return end;
}

// The search as a plain read of one record after another, each decoded whole
// and then tested, from a reader with a small block (so records also cross
// refills).
SearchEnd plain_search(int fd, RunState& s, std::int32_t limit) {
  ewdeck::textio::RecordReader reader(fd, true, 0, 64);
  const ewdeck::deck::RecordTargets line_list(s);
  SearchEnd end;
  for (s.ILINE = 1; s.ILINE <= limit; ++s.ILINE) {
    const ewdeck::textio::RecordReader::Fetched fetched = reader.next();
    FUZZ_CHECK(fetched.kind != ewdeck::textio::RecordReader::Fetched::Kind::os_error);
    if (fetched.kind == ewdeck::textio::RecordReader::Fetched::Kind::end_of_file) break;
    if (!ewdeck::textio::decode_record(fetched.chars, ewdeck::deck::line_list_layout, line_list.targets())) {
      end.error = ewdeck::textio::ErrorNumber::input_conversion;
      end.unit = ewdeck::deck::line_list_unit;
      end.position = reader.position();
      return end;
    }
    if (ewdeck::deck::line_matches(s.WL, s.WLOBS, s.WLTOL, s.CODE, s.CODE1)) {
      end.outcome = ewdeck::deck::SearchOutcome::found;
      end.position = reader.position();
      return end;
    }
  }
  end.outcome = ewdeck::deck::SearchOutcome::exhausted;
  end.position = reader.position();
  return end;
}

float moved(float x, int ulps) {
  for (; ulps > 0; --ulps) x = std::nextafter(x, std::numeric_limits<float>::infinity());
  for (; ulps < 0; ++ulps) x = std::nextafter(x, -std::numeric_limits<float>::infinity());
  return x;
}

// Settings: the record whose wavelength and code make the measured line, how
// far (in units of the last place) each is moved, the tolerance, the threads,
// the size from which the scan runs in parallel, and the record limit.
int fuzz_search(std::uint8_t fill, std::string_view settings) {
  constexpr std::size_t setting_bytes = 7;
  if (settings.size() < setting_bytes) return -1;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(settings[i]); };
  const std::string_view list = settings.substr(setting_bytes);

  constexpr std::array<float, 14> tolerances = {0.0F,
                                                1e-4F,
                                                1e-3F,
                                                0.01F,
                                                0.02F,
                                                0.1F,
                                                1.0F,
                                                100.0F,
                                                -0.01F,
                                                std::numeric_limits<float>::quiet_NaN(),
                                                std::numeric_limits<float>::infinity(),
                                                1e-38F,
                                                1e-45F,
                                                std::numeric_limits<float>::max()};
  RunState probe;
  std::memset(&probe, 0, sizeof probe);
  {
    const ewdeck::deck::RecordTargets probe_targets(probe);
    std::string_view record = list;
    for (std::size_t k = byte(0) % 8; k > 0 && record.find('\n') != std::string_view::npos; --k) {
      record.remove_prefix(record.find('\n') + 1);
    }
    record = record.substr(0, record.find('\n'));
    static_cast<void>(ewdeck::textio::decode_record(record, ewdeck::deck::line_list_layout, probe_targets.targets()));
  }
  const float WLOBS = moved(probe.WL, static_cast<int>(byte(1) & 0x0F) - 8);
  const float CODE1 = moved(probe.CODE, static_cast<int>(byte(1) >> 6) - 2);
  const float WLTOL = tolerances[byte(2) % tolerances.size()];
  ewdeck::textio::ScanOptions options;
  options.threads = 1U + byte(3) % 4U;
  options.parallel_bytes = (std::int64_t{byte(4)} << 8 | byte(5)) % 4096;
  const std::int32_t limit = byte(6) == 0 ? ewdeck::deck::max_records_per_search : byte(6);
  options.limit = limit;

  const int fd = ::memfd_create("fort.10", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  RunState fast;
  RunState plain;
  for (RunState* s : {&fast, &plain}) {
    std::memset(s, fill, sizeof *s);
    s->WLOBS = WLOBS;
    s->WLTOL = WLTOL;
    s->CODE1 = CODE1;
  }
  const SearchEnd by_fast = fast_search(path, fast, options);
  const SearchEnd by_plain = plain_search(fd, plain, limit);
  ::close(fd);

  FUZZ_CHECK(by_fast.outcome == by_plain.outcome);
  FUZZ_CHECK(by_fast.error == by_plain.error);
  FUZZ_CHECK(by_fast.unit == by_plain.unit);
  FUZZ_CHECK(!by_fast.error || *by_fast.error == ewdeck::textio::ErrorNumber::input_conversion);
  FUZZ_CHECK(fast.ILINE == plain.ILINE);
  FUZZ_CHECK(std::memcmp(&fast, &plain, sizeof fast) == 0);
  FUZZ_CHECK(by_fast.position == by_plain.position);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const std::string_view record(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t choice = data[0] % choices;
  if (choice == search_choice) return fuzz_search(data[1], record);

  RunState program;
  RunState reference;
  std::memset(&program, data[1], sizeof program);
  std::memset(&reference, data[1], sizeof reference);
  const ewdeck::deck::RecordTargets line_list(program);
  const Read read = choose(choice, program, reference, line_list);

  ewdeck::textio::Units units(-1, -1);
  bool accepted = true;
  try {
    ewdeck::textio::read_fields(units, read.unit, record, read.fields, read.program);
  } catch (const ewdeck::textio::IoError& error) {
    FUZZ_CHECK(error.number() == ewdeck::textio::ErrorNumber::input_conversion);
    FUZZ_CHECK(error.unit() == read.unit);
    FUZZ_CHECK(!error.os_error());
    accepted = false;
  }
  const bool reference_accepted = ewdeck::fuzz::reference_decode(record, read.fields, read.reference);
  FUZZ_CHECK(accepted == reference_accepted);
  FUZZ_CHECK(std::memcmp(&program, &reference, sizeof program) == 0);
  check_refusal(record, read, accepted);
  if (choice == line_list_choice) check_plain(record, accepted, static_cast<char>(data[1]));
  return 0;
}
