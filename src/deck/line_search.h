// Looking a measured line up in the line list (unit 10): the match test, the
// species index of a matched record, and the search pass itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "deck/deck_records.h"
#include "deck/run_state.h"
#include "textio/input_editing.h"
#include "textio/plain_record.h"
#include "textio/record_scan.h"
#include "textio/units.h"

namespace ewdeck::deck {

// NELION = 6*(iz-1) + ion from the species code iz.ion (26.01 is Fe II, 152).
// Defined for every float: out-of-range codes saturate, NaN counts as 0.
std::int32_t species_index(float CODE) noexcept;

// |WL - WLOBS| <= WLTOL and CODE == CODE1, all in single precision, with
// subnormal operands and differences taken as zero; NaN never matches.
bool line_matches(float WL, float WLOBS, float WLTOL, float CODE, float CODE1) noexcept;

inline constexpr std::int32_t max_records_per_search = 50'000'000;
// Passes of one search over a list that changes while it is read, before the
// run gives up with error 66.
inline constexpr int max_passes_per_search = 3;
inline constexpr std::size_t line_list_variables = 25;

// The line-list record's variables in field order, pointing into the run
// state, and the layout's readability check. Built once per run so that a
// search decodes straight into the run variables without building anything
// per record.
class RecordTargets {
 public:
  explicit RecordTargets(RunState& s);
  std::span<const textio::InTarget> targets() const { return targets_; }
  const textio::PlainRecordCheck& plain_check() const { return plain_check_; }

 private:
  std::array<textio::InTarget, line_list_variables> targets_;
  textio::PlainRecordCheck plain_check_;
};

// The search's two tests on a line-list record: a cheap bound on the
// wavelength and species code of a record proved readable, and the exact
// decode and match test for every record the bound lets through.
class MatchSieve final : public textio::RecordSieve {
 public:
  MatchSieve(float WLOBS, float WLTOL, float CODE1) noexcept;
  bool may_take(std::string_view record) const noexcept override;
  textio::Verdict judge(std::string_view record) const noexcept override;
  textio::PlainRecordCheck::DigitSums digit_sums() const noexcept override;
  textio::PlainRecordCheck::PrefixWindow prefix_window() const noexcept override;

 private:
  bool may_be_code_digit_sum(std::string_view record) const noexcept;
  float WLOBS_;
  float WLTOL_;
  float CODE1_;
  // For each count of decimals a code field's digits can stand for, the
  // integers those digits may form in a code the exact test could take. Set
  // up once per search, when CODE1 is a number a code field can come near.
  struct DigitWindow {
    std::int64_t low = 0;
    std::int64_t high = -1;
  };
  std::array<DigitWindow, code_place.width + 1> code_windows_{};
  bool code_by_digits_ = false;
  // Bit k set when k is the sum of the digits of an integer in one of those
  // windows. Blanks, leading and trailing zeros, the point and the sign leave
  // a field's digit sum alone, so a field whose digits sum to anything else
  // holds no code the exact test could take: most records are turned away on
  // that sum alone, before their digits are formed into a number.
  std::uint64_t code_digit_sums_ = 0;
  // The wavelengths, in hundredths, whose field's first eight characters a
  // record the exact test could take may show (prefix_window).
  textio::PlainRecordCheck::PrefixWindow wavelength_window_{};
};

enum class SearchOutcome { found, exhausted };

// One pass from the line list's current record (its first: it is rewound after
// every match). ILINE counts the records read; the variables hold the last one.
// A pass during which the list changed (its size or modification time) proves
// nothing, not even an unreadable record: the search starts again, and after
// max_passes_per_search such passes the run ends with error 66. A stop on an
// unreadable record and a search that finds nothing count only when a second
// pass ends the same way (unchanged_pass.h).
SearchOutcome search_line_list(textio::Units& units, RunState& s, const RecordTargets& line_list);
// The same with the scan's threads and thresholds chosen by the caller.
SearchOutcome search_line_list(textio::Units& units, RunState& s, const RecordTargets& line_list,
                               const textio::ScanOptions& options);

// Where a line entry's search gets its record: the session scans unit 10 from
// its first record; a build hands back the records it found beforehand, in
// one pass for the whole table. Either way the variables end as the search
// leaves them: ILINE the record's number, the fields those of the record.
struct EditedLineRecords;
struct EditedLineStart;
class LineLookup {
 public:
  virtual SearchOutcome search(textio::Units& units, RunState& s, const RecordTargets& line_list) = 0;
  // The records the line just found adds to the deck and the journal, edited
  // beforehand by a lookup that hands the same record to many sessions; none
  // (the session's own lookup): the line entry edits them from the variables.
  virtual const EditedLineRecords* edited_after_search() const { return nullptr; }
  // The first journal records of the line the answers are to bring next,
  // edited beforehand in the same way; none: the line entry edits them.
  virtual const EditedLineStart* edited_before_search() const { return nullptr; }

 protected:
  ~LineLookup() = default;
};

// The session's lookup: search_line_list.
class ScanLookup final : public LineLookup {
 public:
  SearchOutcome search(textio::Units& units, RunState& s, const RecordTargets& line_list) override {
    return search_line_list(units, s, line_list);
  }
};

}  // namespace ewdeck::deck
