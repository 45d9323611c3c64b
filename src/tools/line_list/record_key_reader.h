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

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "deck/line_search.h"
#include "deck/run_state.h"
#include "textio/plain_record.h"
#include "textio/record_reader.h"
#include "tools/line_list/plain_field_value.h"
#include "tools/line_list/wavelength_field.h"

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
  // Inline to the usual plain record's last step, its rarer ways out of
  // line: the caller's loop keeps its registers and makes no call for a
  // record whose code has been seen.
  [[gnu::always_inline]] bool read_key(std::string_view record, bool plain) {
    if (!plain) [[unlikely]]
      return decode_key(record);
    // The same columns as the full read, and the same values: the record
    // layer's decoder, or a shortcut that is exact where it applies. The
    // writer's layout first, in one register (wavelength_field.h); else at
    // its full width the wavelength's field is read with its width known
    // when compiled, as its decimals are.
    const std::string_view WL = deck::field_at(record, deck::wl_place);
    const std::optional<bool> written =
        written_wavelength(WL, record.size() - std::min(record.size(), deck::wl_place.first), s_.WL);
    const bool WL_read =
        written ? *written
        : WL.size() == deck::wl_place.width
            ? plain_field_value(std::string_view(WL.data(), deck::wl_place.width), deck::wl_place.digits, s_.WL)
            : plain_field_value(WL, deck::wl_place.digits, s_.WL);
    if (!WL_read && !general_value(WL, deck::wl_place.digits, s_.WL)) return false;
    return code_value(deck::field_at(record, deck::code_place), s_.CODE);
  }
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
  // A list holds few distinct species codes: each code field's characters
  // and their value, converted once. The same characters always convert to
  // the same value. Two places for each hash, the one last filled first: a
  // few dozen codes then rarely push one another out.
  struct KnownCode {
    std::uint64_t text = ~std::uint64_t{0};  // the characters, packed, and their count in the top byte
    float value = 0.0F;
  };

  bool plain(std::string_view record) const noexcept { return targets_.plain_check().is_plain_in_buffer(record); }

  // A code's characters as one word: each character in its byte, the
  // count in the top one.
  static std::uint64_t packed(std::string_view field) noexcept {
    static_assert(deck::code_place.width < 8);
    std::uint64_t text = std::uint64_t{field.size()} << 56;
    if (std::endian::native == std::endian::little && field.size() >= 4) {
      // Two loads that overlap when the field is shorter than 8: the same
      // packing as one character at a time.
      std::uint32_t first = 0;
      std::uint32_t last = 0;
      std::memcpy(&first, field.data(), 4);
      std::memcpy(&last, field.data() + field.size() - 4, 4);
      return text | first | (std::uint64_t{last} << (8 * (field.size() - 4)));
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
      text |= std::uint64_t{static_cast<unsigned char>(field[i])} << (8 * i);
    }
    return text;
  }
  [[gnu::always_inline]] bool code_value(std::string_view field, float& out) noexcept {
    const std::uint64_t text = packed(field);
    KnownCode* const known = &codes_[2 * ((text * 0x9E3779B97F4A7C15ULL) >> (64 - code_hash_bits))];
    // Both places compared without a branch between them: in a list's
    // order the codes of one hash follow one another at random.
    const bool second = known[1].text == text;
    if (known[0].text == text || second) {
      out = known[second ? 1 : 0].value;
      return true;
    }
    return new_code(field, text, known, out);
  }
  // A code in neither place for its hash: converted.
  bool new_code(std::string_view field, std::uint64_t text, KnownCode* known, float& out) noexcept;
  // The wavelength's field when the shortcut does not apply, and a record
  // not proved plain: the record layer's conversion.
  static bool general_value(std::string_view field, unsigned digits, float& out) noexcept;
  bool decode_key(std::string_view record);

  deck::RunState s_;
  deck::RecordTargets targets_;
  // 128 hashes: the 60 or so codes of a real list then rarely share one.
  static constexpr unsigned code_hash_bits = 7;
  std::array<KnownCode, 2 << code_hash_bits> codes_{};
};

}  // namespace ewdeck::tools
