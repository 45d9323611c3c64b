// Proving a record readable without converting it. A line-list search reads
// every record but converts only the one it takes; it still has to know that
// every record before it would have been read without a conversion error. This
// check classifies a record's bytes in bulk and accepts only records whose
// numeric fields are "plain": blanks, digits, at most one point, at most one
// sign standing before every digit and point, and no comma. Such a field can
// never fail to convert; anything else is left to the exact decode, which
// then decides as it always has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "textio/field_list.h"

namespace ewdeck::textio {

class PlainRecordCheck {
 public:
  // Columns classified at once; every numeric field of a usable layout lies within them.
  static constexpr std::size_t window = 192;

  // How the bytes are classified; every way gives the same answers. `widest`
  // is the widest this processor has: 64 columns at a time (AVX-512 with its
  // byte permutes), else 32 (AVX2), else 16.
  enum class Blocks { widest, sixteen, thirty_two, sixty_four };

  // Built once per field list (at start-up, not per record). A way this
  // processor lacks classifies 16 columns at a time.
  explicit PlainRecordCheck(FieldList fields, Blocks blocks = Blocks::widest) noexcept;

  // Whether this processor has the instructions of a way.
  static bool has(Blocks blocks) noexcept;

  // The way `widest` names in the checks built from now on in this process
  // (`widest` again for the widest the processor has): for tests that reach
  // the check through a search or a tool, and hold each way to the others.
  static void take_as_widest(Blocks blocks) noexcept;

  // False when the layout has a field this check cannot speak for (a numeric
  // field beyond the window or too wide to be range-safe, a text field as wide
  // as its variable); is_plain is then always false.
  bool usable() const noexcept { return usable_; }

  // True only when decoding `record` with the field list cannot fail.
  bool is_plain(std::string_view record) const noexcept;

  // The same, for a record with at least `window` readable bytes from its
  // first character on (the bytes after the record are ignored): no copy.
  bool is_plain_in_buffer(std::string_view record) const noexcept;

  // For a scanner that finds line ends itself: the first line feed among the
  // `window` bytes at `bytes` (all readable), and whether the record before
  // it (one carriage return before the line feed dropped) is plain. Nothing
  // when there is no line feed there, or when the record is the 0x1A record.
  struct Cut {
    std::size_t line_feed;
    bool plain;
  };
  std::optional<Cut> cut_and_check(const char* bytes) const noexcept {
    // Called once per record: the choice of way is made here, inline.
    if (one_pass_) {
      const std::uint64_t packed = cut_and_check_one_pass(bytes);
      if (packed == 0) return std::nullopt;
      return Cut{static_cast<std::size_t>(packed >> 2), (packed & 2) != 0};
    }
    if (!usable_) return std::nullopt;
    return cut_and_check_any(bytes);
  }

  // A bound on one numeric field of the layout: bit k of `allowed` is set
  // when a record whose field's digits sum to k may be of use. Blanks, the
  // point, the sign and zeros leave the sum of a field's digits alone, so a
  // bound on a value can often be put this way, and checked in the same pass
  // as the layout. A field of more than 7 columns, or one that is not one of
  // the layout's numeric fields, bounds nothing.
  struct DigitSums {
    std::uint16_t first = 0;  // column - 1
    std::uint16_t width = 0;
    std::uint64_t allowed = ~std::uint64_t{0};
  };

  // A bound on a real field of 8 columns or more whose point, where a
  // formatted write puts it, is its 7th column (F11.4): a record proved
  // plain whose field is there in full and whose first eight characters are
  // blanks, then digits, the point and a digit may be of use only when H,
  // those digits read as hundredths (the tenth, then a zero; blanks as
  // zeros), lies in [low, high]. The field's value lies in [H, H + 10)
  // hundredths whatever its other characters are. Any other field, or a
  // layout without such a field, bounds nothing.
  struct PrefixWindow {
    std::uint16_t first = 0;  // column - 1
    std::uint16_t width = 0;
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
  };

  // For a scanner that finds line ends itself: the records that stand one
  // after another at `bytes` (`size` bytes, followed by at least `window`
  // readable ones), each plain and turned away by `sums` or by `prefix`, at most
  // `max_records` of them; then the cut of the record after them, if it ends
  // within the `size` bytes (as cut_and_check would give it).
  struct Run {
    std::size_t records = 0;
    std::size_t length = 0;       // the records' bytes, their line feeds included
    std::size_t last = 0;         // where the last of them starts
    std::size_t second_last = 0;  // and the one before it, when there are two
    std::optional<Cut> next;
  };
  Run pass_plain_run(const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums,
                     const PrefixWindow& prefix) const noexcept;
  Run pass_plain_run(const char* bytes, std::size_t size, std::size_t max_records,
                     const DigitSums& sums) const noexcept {
    return pass_plain_run(bytes, size, max_records, sums, PrefixWindow{});
  }

  // What a pass has learned of the texts of one numeric field of at most 8
  // columns (a code), for a visitor that wants few of the records whose code
  // lets them through `sums` and `prefix`. The same characters always convert
  // to the same value, so the text a read found of no use is of no use again:
  // a plain record whose field holds one of `passed` exactly is passed over.
  // One whose field holds `own` exactly, and whose wavelength field (9 to 15
  // columns at `wavelength_first`, as a formatted write leaves it: blanks,
  // digits, the point in its 7th column, decimals that are all digits) reads
  // at most `below_high` units of its last decimal, is set aside when
  // `sets_aside`: of such records in a run only the greatest is handed out,
  // after the run, when each is surely greater in single precision than the
  // one set aside before it (by more than two units in the last place of the
  // greater); a record that is not ends the run before it.
  struct CodeTexts {
    static constexpr std::size_t max_passed = 8;
    std::uint16_t first = 0;  // column - 1
    std::uint16_t width = 0;
    std::array<std::uint64_t, max_passed> passed{};
    std::size_t passed_count = 0;
    bool sets_aside = false;
    std::uint64_t own = 0;
    std::uint16_t wavelength_first = 0;
    std::uint16_t wavelength_width = 0;
    std::int64_t below_high = -1;

    // The text of a field of `width` (at most 8) characters as the pass
    // compares it: the first character in the lowest byte.
    static std::uint64_t text(std::string_view field) noexcept {
      std::uint64_t x = 0;
      for (std::size_t i = field.size(); i-- > 0;) x = (x << 8) | static_cast<unsigned char>(field[i]);
      return x;
    }
  };
  // The record a run set aside: 1 + its place among the run's records (0 for
  // none), where it starts in the bytes and its line feed from there.
  struct SetAside {
    std::size_t index = 0;
    std::size_t start = 0;
    std::size_t line_feed = 0;
  };
  // pass_plain_run, passing over and setting aside too as `codes` says; a
  // record set aside counts among the run's records.
  Run pass_plain_run(const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums,
                     const PrefixWindow& prefix, const CodeTexts& codes, SetAside& aside) const noexcept;

  struct Classes;  // a window's bytes, classified (defined with the classification)
  struct Learned;  // a run's learned texts, as the 64-column run judges a record by them

 private:
  // `bounded`: bounds_a_field(sums), then bounds_a_field(prefix), worked out
  // by the caller, once for runs made one after another.
  Run pass_plain_run_any(const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums,
                         const PrefixWindow& prefix, std::array<bool, 2> bounded) const noexcept;
  Run pass_plain_run_one_pass(const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums,
                              const PrefixWindow& prefix, std::array<bool, 2> bounded) const noexcept;
  bool bounds_a_field(const CodeTexts& codes) const noexcept;
  bool sets_aside(const CodeTexts& codes) const noexcept;
  // Whether `sums` and `prefix` bound a field of this layout.
  bool bounds_a_field(const DigitSums& sums) const noexcept;
  bool bounds_a_field(const PrefixWindow& prefix) const noexcept;
  // The verdict on a classified window for a record of `size` characters.
  bool plain(Classes& c, std::size_t size) const noexcept;
  // cut_and_check in one pass over the window, 32 columns at a time, for a
  // layout whose fields all stay within 64-column words; and for any layout.
  // Its answer packed in one register, returned without a trip through
  // memory: 4 * line_feed + 2 if plain + 1, or 0 for no cut.
  std::uint64_t cut_and_check_one_pass(const char* bytes) const noexcept;
  std::uint64_t one_pass_packed(const char* bytes) const noexcept;
  // The same 64 columns at a time, and its run, which passes over the
  // records of learned texts (`codes`, when there are any) in its own loop;
  // `bounded` as for the other runs, then bounds_a_field(*codes) and
  // sets_aside(*codes).
  std::uint64_t one_pass_packed_64(const char* bytes) const noexcept;
  std::uint64_t cut_and_check_64(const char* bytes) const noexcept;
  std::uint64_t unusual_record_64(const char* bytes) const noexcept;
  Run pass_plain_run_64(const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums,
                        const PrefixWindow& prefix, std::array<bool, 4> bounded, const CodeTexts* codes,
                        Learned* learned) const noexcept;
  // The verdict on a record that one_pass_packed does not find usual.
  std::uint64_t unusual_record(const char* bytes, std::size_t line_feed, std::size_t size) const noexcept;
  static std::uint64_t packed(std::optional<Cut> cut) noexcept {
    return cut ? 4 * std::uint64_t{cut->line_feed} + (cut->plain ? 2 : 0) + 1 : 0;
  }
  std::optional<Cut> cut_and_check_any(const char* bytes) const noexcept;
  // Columns of a word that break the plain rules, given the word's columns of
  // each class (`numeric`: digits, points and signs).
  std::uint64_t word_fails(std::size_t word, std::uint64_t numeric, std::uint64_t sign, std::uint64_t point,
                           std::uint64_t other) const noexcept;

  struct NumericField {
    std::uint16_t first = 0;  // column - 1
    std::uint16_t width = 0;
    bool integer = false;
    std::uint8_t digits = 0;  // a real's decimals
  };
  static constexpr std::size_t words = window / 64;
  using Columns = std::array<std::uint64_t, words>;

  static constexpr std::size_t max_numeric_fields = 64;
  std::array<NumericField, max_numeric_fields> fields_{};
  std::size_t field_count_ = 0;
  Columns numeric_columns_{};
  Columns integer_columns_{};
  // The first and the last column of every numeric field.
  Columns field_starts_{};
  Columns field_ends_{};
  // A byte per column, for whole-block tests: all ones outside the numeric
  // fields.
  alignas(32) std::array<std::uint8_t, window> other_columns_ = all_ones();
  static constexpr std::array<std::uint8_t, window> all_ones() noexcept {
    std::array<std::uint8_t, window> bytes{};
    bytes.fill(0xFF);
    return bytes;
  }
  // For the usual record, in which every field is as a formatted write
  // leaves it (blanks, then a sign or a digit, the point of a real where its
  // decimals put it): a byte per column of the class bits that may stand
  // there only after a blank (a sign, a blank: in every numeric column but a
  // field's first), and of those that may not stand there at all (a point,
  // in every numeric column but the one of a real's point).
  alignas(32) std::array<std::uint8_t, window> after_blank_only_{};
  alignas(32) std::array<std::uint8_t, window> unexpected_classes_{};
  std::uint16_t numeric_end_ = 0;  // the column after the last numeric field
  bool in_words_ = true;           // no field crosses a 64-column boundary
  bool usable_ = true;
  // For the 64-column way: a byte per column of the classes that may not
  // stand there after a byte that is not a blank, and after a blank. They
  // fold in the tests above, a byte of no class in a numeric column, and a
  // line feed in the first 128 columns (a short record).
  alignas(64) std::array<std::uint8_t, window> refused_{};
  alignas(64) std::array<std::uint8_t, window> refused_after_blank_{};
  bool avx2_ = false;      // classify 32 columns at a time
  bool avx512_ = false;    // 64 columns at a time
  bool one_pass_ = false;  // cut_and_check_one_pass speaks for this layout here
};

}  // namespace ewdeck::textio
