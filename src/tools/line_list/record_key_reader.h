// Reading a line-list record as the tools need it, as cheaply as the search
// does: whether the search can read it, then only the fields asked for. A
// record the layout check proves plain cannot fail to decode, so only its
// wavelength and code are converted; any other record is decoded in full, and
// the record layer's decode decides whether it is readable.
//
// Records must come from a unit's fetch_record: its reader leaves enough
// readable bytes after every record for the layout check to classify the
// record where it lies, without a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/plain_record.h"
#include "textio/record_reader.h"

namespace ewdeck::tools {

static_assert(textio::RecordReader::read_slack >= textio::PlainRecordCheck::window);

class RecordKeyReader {
 public:
  RecordKeyReader();
  RecordKeyReader(const RecordKeyReader&) = delete;
  RecordKeyReader& operator=(const RecordKeyReader&) = delete;

  // False when a search stops on `record` with a conversion error. When true,
  // WL() and CODE() hold the record's values.
  bool read_key(std::string_view record) { return read_key(record, plain(record)); }
  // The same for a record whose layout check is done: `plain` as it said.
  bool read_key(std::string_view record, bool plain);
  float WL() const noexcept { return s_.WL; }
  float CODE() const noexcept { return s_.CODE; }

  // A record proved readable whose key cannot match the measured line.
  bool cannot_match(std::string_view record, const deck::MatchSieve& sieve) const noexcept {
    return plain(record) && !sieve.may_take(record);
  }
  static bool cannot_match(std::string_view record, bool plain, const deck::MatchSieve& sieve) noexcept {
    return plain && !sieve.may_take(record);
  }

  // The layout check read_key relies on.
  const textio::PlainRecordCheck& plain_check() const noexcept { return targets_.plain_check(); }

  // Every field of a record read_key accepted.
  const deck::RunState& read_all(std::string_view record);

 private:
  bool plain(std::string_view record) const noexcept { return targets_.plain_check().is_plain_in_buffer(record); }

  bool code_value(std::string_view field, float& out) noexcept;

  deck::RunState s_;
  deck::RecordTargets targets_;
  // A list holds few distinct species codes: each code field's characters
  // and their value, converted once. The same characters always convert to
  // the same value. Two places for each hash, the one last filled first: a
  // few dozen codes then rarely push one another out.
  struct KnownCode {
    std::uint64_t text = ~std::uint64_t{0};  // the characters, packed, and their count in the top byte
    float value = 0.0F;
  };
  std::array<KnownCode, 2 * 64> codes_{};
};

}  // namespace ewdeck::tools
