#include "tools/table_search.h"

#include <algorithm>

#include "deck/deck_records.h"
#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/input_editing.h"
#include "tools/line_list_file.h"
#include "tools/plain_field_value.h"
#include "tools/table_candidates.h"

namespace ewdeck::tools {

namespace {

// The rows still unresolved, tested together: a record is taken when it
// matches any of them.
class TableSieve final : public textio::RecordSieve {
 public:
  explicit TableSieve(std::vector<MeasuredLine> rows) : rows_(std::move(rows)), candidates_(rows_) {}

  bool may_take(std::string_view record) const noexcept override {
    // A record proved plain: its wavelength and code, exactly as the full read gives them.
    float WL = 0.0F;
    float CODE = 0.0F;
    if (!value(record, deck::wl_place, WL) || !value(record, deck::code_place, CODE)) return true;
    return matches_any(WL, CODE);
  }

  textio::Verdict judge(std::string_view record) const noexcept override {
    deck::RunState scratch;
    const deck::LineListTargets targets(scratch);
    if (textio::decode_record(record, deck::line_list_record, targets.targets()) != textio::DecodeStatus::ok) {
      return textio::Verdict::unreadable;
    }
    return matches_any(scratch.WL, scratch.CODE) ? textio::Verdict::take : textio::Verdict::pass;
  }

  // The rows (indices into the rows given) that the record with these values matches.
  template <typename Visit>
  void for_each_match(float WL, float CODE, Visit&& visit) const {
    candidates_.for_each(WL, CODE, [&](std::size_t i) {
      const MeasuredLine& row = rows_[i];
      if (deck::line_matches(WL, row.WLOBS, row.WLTOL, CODE, row.CODE1)) visit(i);
    });
  }

 private:
  static bool value(std::string_view record, const deck::FieldPlace& place, float& out) noexcept {
    const std::string_view field = deck::field_at(record, place);
    return plain_field_value(field, place.digits, out) ||
           textio::decode_real(field, place.digits, out) == textio::DecodeStatus::ok;
  }

  bool matches_any(float WL, float CODE) const noexcept {
    bool any = false;
    for_each_match(WL, CODE, [&](std::size_t) { any = true; });
    return any;
  }

  std::vector<MeasuredLine> rows_;
  CandidateRows candidates_;
};

}  // namespace

std::vector<RowOutcome> search_table(textio::Units& units, const std::vector<MeasuredLine>& rows,
                                     const textio::ScanOptions& options) {
  std::vector<RowOutcome> outcomes(rows.size());
  std::vector<std::size_t> left(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) left[i] = i;

  deck::RunState scratch;
  const deck::LineListTargets targets(scratch);
  const std::int64_t limit = std::min<std::int64_t>(options.limit, deck::max_records_per_search);
  std::int64_t read = 0;  // records read so far, from the first

  while (!left.empty() && read < limit) {
    std::vector<MeasuredLine> unresolved;
    unresolved.reserve(left.size());
    for (const std::size_t i : left) unresolved.push_back(rows[i]);
    const TableSieve sieve(std::move(unresolved));

    textio::ScanOptions scan = options;
    scan.limit = limit - read;
    const textio::ScanStop stop = textio::scan_records(units, line_list_unit, targets.plain_check(), sieve, scan);
    read += stop.records;

    if (stop.kind == textio::ScanStop::Kind::unreadable) {
      for (const std::size_t i : left) outcomes[i] = {RowOutcome::Kind::stopped, read, std::string(*stop.record)};
      return outcomes;
    }
    if (stop.kind != textio::ScanStop::Kind::taken) break;

    // The record taken was judged readable, so this decode succeeds.
    textio::decode_record(*stop.record, deck::line_list_record, targets.targets());
    std::vector<std::size_t> still_left;
    std::vector<bool> matched(left.size(), false);
    sieve.for_each_match(scratch.WL, scratch.CODE, [&](std::size_t j) { matched[j] = true; });
    for (std::size_t j = 0; j < left.size(); ++j) {
      if (matched[j]) {
        outcomes[left[j]] = {RowOutcome::Kind::found, read, std::string(*stop.record)};
      } else {
        still_left.push_back(left[j]);
      }
    }
    left = std::move(still_left);
  }
  return outcomes;
}

}  // namespace ewdeck::tools
