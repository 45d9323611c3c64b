#include "textio/plain_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#define EWDECK_CLASSIFY_AVX2 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/digit_words.h"

namespace ewdeck::textio {

// One bit per column, for the four kinds of byte a plain field may hold, for
// everything else, and for line feeds.
struct PlainRecordCheck::Classes {
  using Columns = std::array<std::uint64_t, PlainRecordCheck::window / 64>;
  Columns digit{};
  Columns point{};
  Columns sign{};
  Columns other{};  // neither digit, blank, point nor sign
  Columns line_feed{};
};

namespace {

// The widest fields whose every plain content converts: nine digits always fit
// a 32-bit integer, and 38 digits always stay below the largest float.
constexpr std::uint16_t widest_plain_integer = 9;
constexpr std::uint16_t widest_plain_real = 38;

constexpr std::size_t word_count = PlainRecordCheck::window / 64;
using Columns = std::array<std::uint64_t, word_count>;

using Classes = PlainRecordCheck::Classes;

// The class bits of the one-pass check: a byte's class is the AND of two
// table entries, one by each half of the byte (one_pass_packed).
constexpr std::uint8_t digit_class = 0x80, sign_class = 0x40, point_class = 0x20, line_feed_class = 0x10,
                       blank_class = 0x08;

void set_bits(Columns& columns, std::size_t first, std::size_t width) noexcept {
  for (std::size_t c = first; c < first + width; ++c) columns[c / 64] |= std::uint64_t{1} << (c % 64);
}

// `width` (at most 64) bits of `columns` from column `first`, lowest column first.
std::uint64_t bits_of(const Columns& columns, std::size_t first, std::size_t width) noexcept {
  const std::size_t word = first / 64;
  const std::size_t shift = first % 64;
  std::uint64_t bits = columns[word] >> shift;
  if (shift != 0 && shift + width > 64 && word + 1 < word_count) bits |= columns[word + 1] << (64 - shift);
  return width == 64 ? bits : bits & ((std::uint64_t{1} << width) - 1);
}

#if defined(__SSE2__)
// Sixteen columns to four 16-bit masks.
struct BlockMasks {
  std::uint64_t digit, point, sign, other, line_feed;
};
inline BlockMasks classify_block(const char* bytes) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  const __m128i is_point = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
  const __m128i is_sign = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
  const __m128i is_blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  const __m128i is_known = _mm_or_si128(_mm_or_si128(is_digit, is_point), _mm_or_si128(is_sign, is_blank));
  auto mask = [](__m128i m) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))}; };
  return {mask(is_digit), mask(is_point), mask(is_sign), mask(is_known) ^ 0xFFFFU,
          mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))};
}

Classes classify(const char* bytes) noexcept {
  // Constant trip counts, so that the compiler unrolls everything into registers.
  Classes c;
  for (std::size_t word = 0; word < word_count; ++word) {
    std::uint64_t digit = 0, point = 0, sign = 0, other = 0, line_feed = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const BlockMasks m = classify_block(bytes + 64 * word + 16 * k);
      digit |= m.digit << (16 * k);
      point |= m.point << (16 * k);
      sign |= m.sign << (16 * k);
      other |= m.other << (16 * k);
      line_feed |= m.line_feed << (16 * k);
    }
    c.digit[word] = digit;
    c.point[word] = point;
    c.sign[word] = sign;
    c.other[word] = other;
    c.line_feed[word] = line_feed;
  }
  return c;
}
#else
Classes classify(const char* bytes) noexcept {
  Classes c;
  for (std::size_t i = 0; i < PlainRecordCheck::window; ++i) {
    const char b = bytes[i];
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    const std::size_t word = i / 64;
    if (b >= '0' && b <= '9') {
      c.digit[word] |= bit;
    } else if (b == '.') {
      c.point[word] |= bit;
    } else if (b == '+' || b == '-') {
      c.sign[word] |= bit;
    } else if (b != ' ') {
      c.other[word] |= bit;
      if (b == '\n') c.line_feed[word] |= bit;
    }
  }
  return c;
}
#endif

#if defined(EWDECK_CLASSIFY_AVX2)
// The same with 32 columns per instruction, on processors that have them.
__attribute__((target("avx2"))) Classes classify_avx2(const char* bytes) noexcept {
  Classes c;
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i nine = _mm256_set1_epi8(9);
  for (std::size_t word = 0; word < word_count; ++word) {
    std::uint64_t digit = 0, point = 0, sign = 0, other = 0, line_feed = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * word + 32 * k));
      const __m256i offset = _mm256_sub_epi8(v, zero);
      const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, nine), offset);
      const __m256i is_point = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'));
      const __m256i is_sign =
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('+')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')));
      const __m256i is_blank = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
      const __m256i is_known = _mm256_or_si256(_mm256_or_si256(is_digit, is_point), _mm256_or_si256(is_sign, is_blank));
      const unsigned shift = 32 * static_cast<unsigned>(k);
      digit |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_digit))} << shift;
      point |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_point))} << shift;
      sign |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_sign))} << shift;
      other |= std::uint64_t{~static_cast<std::uint32_t>(_mm256_movemask_epi8(is_known))} << shift;
      const __m256i is_line_feed = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
      line_feed |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_line_feed))} << shift;
    }
    c.digit[word] = digit;
    c.point[word] = point;
    c.sign[word] = sign;
    c.other[word] = other;
    c.line_feed[word] = line_feed;
  }
  return c;
}

bool has_avx2() noexcept { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"); }
// The 64-column way's byte permute across the whole register is VBMI's.
bool has_avx512() noexcept {
  return has_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}
#endif

// The class bits of the 64-column way: a byte's class is one lookup among
// 128 by its low seven bits, and a byte of 80 or more keeps its own value,
// whose top bit is that of no class.
constexpr std::uint8_t digit_bit = 0x01, sign_bit = 0x02, point_bit = 0x04, blank_bit = 0x08, line_feed_bit = 0x10,
                       no_class_bit = 0x80;
constexpr std::array<std::uint8_t, 128> ascii_classes() noexcept {
  std::array<std::uint8_t, 128> classes{};
  classes.fill(no_class_bit);
  for (char d = '0'; d <= '9'; ++d) classes[static_cast<std::size_t>(d)] = digit_bit;
  classes['+'] = sign_bit;
  classes['-'] = sign_bit;
  classes['.'] = point_bit;
  classes[' '] = blank_bit;
  classes['\n'] = line_feed_bit;
  return classes;
}
alignas(64) constexpr std::array<std::uint8_t, 128> ascii_class_table = ascii_classes();

// Each byte's column less one, for the window's first block, whose byte
// before its first column the check may not read.
constexpr std::array<std::uint8_t, 64> column_before() noexcept {
  std::array<std::uint8_t, 64> columns{};
  for (std::size_t i = 1; i < columns.size(); ++i) columns[i] = static_cast<std::uint8_t>(i - 1);
  return columns;
}
alignas(64) constexpr std::array<std::uint8_t, 64> column_before_table = column_before();

constinit std::atomic<PlainRecordCheck::Blocks> taken_as_widest{PlainRecordCheck::Blocks::widest};

// Columns that exist in a record of `size` characters; the ones beyond read as blanks.
Columns present_columns(std::size_t size) noexcept {
  Columns present{};
  for (std::size_t word = 0; word < word_count; ++word) {
    const std::size_t first = word * 64;
    if (size >= first + 64) {
      present[word] = ~std::uint64_t{0};
    } else if (size > first) {
      present[word] = (std::uint64_t{1} << (size - first)) - 1;
    }
  }
  return present;
}

}  // namespace

bool PlainRecordCheck::has(Blocks blocks) noexcept {
  switch (blocks) {
    case Blocks::widest:
    case Blocks::sixteen:
      return true;
#if defined(EWDECK_CLASSIFY_AVX2)
    case Blocks::thirty_two:
      return has_avx2();
    case Blocks::sixty_four:
      return has_avx512();
#else
    case Blocks::thirty_two:
    case Blocks::sixty_four:
      return false;
#endif
  }
  return false;
}

void PlainRecordCheck::take_as_widest(Blocks blocks) noexcept { taken_as_widest.store(blocks); }

PlainRecordCheck::PlainRecordCheck(FieldList fields, Blocks blocks) noexcept {
  Blocks way = blocks == Blocks::widest ? taken_as_widest.load() : blocks;
  if (way == Blocks::widest) {
    way = has(Blocks::sixty_four) ? Blocks::sixty_four : has(Blocks::thirty_two) ? Blocks::thirty_two : Blocks::sixteen;
  }
  avx512_ = way == Blocks::sixty_four && has(Blocks::sixty_four);
  avx2_ = (way == Blocks::thirty_two || avx512_) && has(Blocks::thirty_two);
  // The same walk as the decode: nX moves the position, codes without a value
  // are ignored, every data code takes its width.
  std::size_t position = 0;
  for (const FieldCode& code : fields) {
    if (code.kind == FieldKind::skip) {
      position += code.width;
      continue;
    }
    if (!code.consumes_value()) continue;
    if (code.kind == FieldKind::text) {
      // A field as wide as its variable has no width here.
      if (code.width == 0) usable_ = false;
      position += code.width;
      continue;
    }
    const bool integer = code.kind == FieldKind::integer;
    const bool range_safe = code.width <= (integer ? widest_plain_integer : widest_plain_real);
    if (!range_safe || position + code.width > window || field_count_ == fields_.size()) {
      usable_ = false;
      position += code.width;
      continue;
    }
    fields_[field_count_++] = NumericField{static_cast<std::uint16_t>(position), code.width, integer, code.digits};
    set_bits(numeric_columns_, position, code.width);
    if (integer) set_bits(integer_columns_, position, code.width);
    set_bits(field_starts_, position, 1);
    set_bits(field_ends_, position + code.width - 1, 1);
    // Where a formatted write puts a real's point: before its decimals.
    const std::size_t usual_point =
        !integer && code.digits < code.width ? position + code.width - code.digits - 1 : window;
    for (std::size_t c = position; c < position + code.width; ++c) {
      other_columns_[c] = 0;
      if (c != position) after_blank_only_[c] = sign_class | blank_class;
      if (c != usual_point) unexpected_classes_[c] = point_class;
      refused_after_blank_[c] = static_cast<std::uint8_t>(no_class_bit | (c != usual_point ? point_bit : 0));
      refused_[c] = static_cast<std::uint8_t>(refused_after_blank_[c] | (c != position ? sign_bit | blank_bit : 0));
    }
    if (position / 64 != (position + code.width - 1) / 64) in_words_ = false;
    position += code.width;
    numeric_end_ = static_cast<std::uint16_t>(position);
  }
  one_pass_ = usable_ && avx2_ && in_words_;
  // A line feed before the last 64 columns ends a short record.
  for (std::size_t c = 0; c < window - 64; ++c) {
    refused_[c] |= line_feed_bit;
    refused_after_blank_[c] |= line_feed_bit;
  }
}

bool PlainRecordCheck::is_plain(std::string_view record) const noexcept {
  if (!usable_) return false;
  std::array<char, window> padded;
  padded.fill(' ');
  std::memcpy(padded.data(), record.data(), std::min(record.size(), window));
  return is_plain_in_buffer(std::string_view(padded.data(), std::min(record.size(), window)));
}

namespace {

Classes classify_window(const char* bytes, [[maybe_unused]] bool avx2) noexcept {
#if defined(EWDECK_CLASSIFY_AVX2)
  if (avx2) return classify_avx2(bytes);
#endif
  return classify(bytes);
}

}  // namespace

bool PlainRecordCheck::is_plain_in_buffer(std::string_view record) const noexcept {
  if (!usable_) return false;
  Classes c = classify_window(record.data(), avx2_);
  return plain(c, record.size());
}

std::optional<PlainRecordCheck::Cut> PlainRecordCheck::cut_and_check_any(const char* bytes) const noexcept {
  Classes c = classify_window(bytes, avx2_);
  std::size_t line_feed = window;
  for (std::size_t word = 0; word < word_count; ++word) {
    if (c.line_feed[word] != 0) {
      line_feed = 64 * word + static_cast<std::size_t>(__builtin_ctzll(c.line_feed[word]));
      break;
    }
  }
  if (line_feed == window) return std::nullopt;
  const std::size_t size = line_feed > 0 && bytes[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
  // The end-of-file record is the reader's to recognise.
  if (size == 1 && bytes[0] == '\x1a') return std::nullopt;
  return Cut{line_feed, plain(c, size)};
}

std::uint64_t PlainRecordCheck::word_fails(std::size_t word, std::uint64_t numeric, std::uint64_t sign,
                                           std::uint64_t point, std::uint64_t other) const noexcept {
  // Every field of the word at once. With F the fields' columns and L their
  // first columns, ((~x & F) + L) is -x field by field, as long as no carry
  // leaves a field: x with the last column of every field set has a bit in
  // each, so the carry stops there at the latest. x & ~-x is then x without
  // its lowest bit in each field: the columns of x after the first.
  //
  // A field fails with a byte that is no digit, blank, point or sign; a point
  // in an integer; a second point; a sign after the first digit, point or
  // sign (a second sign, or a sign after digits: an exponent). The added last
  // columns change none of these: a point or sign that is the field's only
  // one, or a field with no digit, point or sign, still has nothing after
  // its first.
  const std::uint64_t F = numeric_columns_[word];
  const std::uint64_t L = field_starts_[word];
  const std::uint64_t E = field_ends_[word];
  auto negated = [F, L, E](std::uint64_t x) { return (~(x | E) & F) + L; };
  return (((other | (sign & ~negated(numeric)) | (point & ~negated(point))) & F) | (point & integer_columns_[word]));
}

namespace {

// The digit sum bound on a plain record, cut at its line feed: the values of
// the plain field's digits, added up (at most 63 for 7 columns: no byte
// carries into the next, and the sum names a bit).
class DigitSumTest {
 public:
  DigitSumTest(const PlainRecordCheck::DigitSums& sums, bool applies) noexcept
      : first_(sums.first),
        end_(applies ? std::size_t{sums.first} + sums.width : std::numeric_limits<std::size_t>::max()),
        allowed_(sums.allowed),
        field_bytes_(digit_words::first_bytes(applies ? sums.width : 8)) {}

  // True when the record's field is all there and its digits' sum is not allowed.
  bool turns_away(const char* record, std::size_t line_feed) const noexcept {
    // Columns after the record's end read as blanks; those bytes belong to
    // the next record, so a record that ends within the field is let through.
    const std::size_t size = line_feed > 0 && record[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    if (size < end_) return false;
    const std::uint64_t digits =
        digit_words::plain_digit_values(digit_words::text_word(record + first_)) & field_bytes_;
    return ((allowed_ >> digit_words::byte_sum(digits)) & 1) == 0;
  }

 private:
  std::size_t first_;
  std::size_t end_;
  std::uint64_t allowed_;
  std::uint64_t field_bytes_;
};

// The prefix bound on a plain record, cut at its line feed.
class PrefixTest {
 public:
  PrefixTest(const PlainRecordCheck::PrefixWindow& prefix, bool applies) noexcept
      : first_(prefix.first),
        end_(applies ? std::size_t{prefix.first} + prefix.width : std::numeric_limits<std::size_t>::max()),
        low_(prefix.low),
        high_(prefix.high) {}

  // True when the record's field is all there, its first eight characters
  // are blanks, digits, the point and a digit, and they put its value
  // outside the window.
  bool turns_away(const char* record, std::size_t line_feed) const noexcept {
    const std::size_t size = line_feed > 0 && record[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    if (size < end_) return false;
    using namespace digit_words;
    const std::uint64_t x = text_word(record + first_);
    constexpr std::uint64_t integer_bytes = first_bytes(6);  // the six characters before the point
    const std::uint64_t tenth = x >> 56;
    if (((x >> 48) & 0xFF) != '.' || tenth - '0' > 9) return false;
    // Before the point, blanks, then digits: no blank at or after the first digit.
    const std::uint64_t digits = digit_bytes(x) & integer_bytes;
    const std::uint64_t blanks = bytes_equal(x, ' ') & integer_bytes;
    if ((digits | blanks) != (high_bits & integer_bytes) || (blanks & (0 - digits)) != 0) return false;
    // The digits with blanks as zeros, the tenth, then a zero: hundredths.
    const std::uint64_t text = ((x | each_byte(0x10)) & integer_bytes) | (tenth << 48) | (std::uint64_t{'0'} << 56);
    const auto hundredths = static_cast<std::int64_t>(eight_digits(text - each_byte('0')));
    return hundredths < low_ || hundredths > high_;
  }

 private:
  std::size_t first_;
  std::size_t end_;
  std::int64_t low_;
  std::int64_t high_;
};

// The learned code texts (PlainRecordCheck::CodeTexts) on a plain record,
// cut at its line feed, that the digit sums and the prefix let through.
class CodeTextTest {
 public:
  enum class Verdict { hand_out, pass, set_aside };

  CodeTextTest(const PlainRecordCheck::CodeTexts& codes, bool applies, bool sets_aside) noexcept
      : codes_(codes),
        code_end_(applies ? std::size_t{codes.first} + codes.width : std::numeric_limits<std::size_t>::max()),
        code_bytes_(digit_words::first_bytes(codes.width)),
        wavelength_end_(sets_aside ? std::size_t{codes.wavelength_first} + codes.wavelength_width
                                   : std::numeric_limits<std::size_t>::max()) {}

  // What to do with the record; `units` is its wavelength's value in units
  // of its last decimal when it is set aside.
  Verdict judge(const char* record, std::size_t line_feed, std::uint64_t& units) const noexcept {
    const std::size_t size = line_feed > 0 && record[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    if (size < code_end_) return Verdict::hand_out;
    const std::uint64_t code = digit_words::text_word(record + codes_.first) & code_bytes_;
    if (code == codes_.own && size >= wavelength_end_) {
      const std::optional<std::uint64_t> value = wavelength_units(record + codes_.wavelength_first);
      if (!value || *value > static_cast<std::uint64_t>(codes_.below_high)) return Verdict::hand_out;
      units = *value;
      return Verdict::set_aside;
    }
    for (std::size_t i = 0; i < codes_.passed_count; ++i) {
      if (codes_.passed[i] == code) return Verdict::pass;
    }
    return Verdict::hand_out;
  }

  // Whether a wavelength of `units` is surely greater in single precision
  // than one of `before` units: by more than two units in the last place of
  // the greater (at most its value times 2^-23 each), which no correctly
  // rounded conversion can close.
  static bool surely_greater(std::uint64_t units, std::uint64_t before) noexcept {
    return units > before && units - before > (units >> 22);
  }

 private:
  // Blanks, digits, the point in the 7th column, then decimals that are all
  // digits: the digits as one integer; nothing for any other text.
  std::optional<std::uint64_t> wavelength_units(const char* field) const noexcept {
    using namespace digit_words;
    const std::uint64_t x = text_word(field);
    constexpr std::uint64_t integer_bytes = first_bytes(6);
    const std::uint64_t tenth = x >> 56;
    if (((x >> 48) & 0xFF) != '.' || tenth - '0' > 9) return std::nullopt;
    const std::uint64_t digits = digit_bytes(x) & integer_bytes;
    const std::uint64_t blanks = bytes_equal(x, ' ') & integer_bytes;
    if ((digits | blanks) != (high_bits & integer_bytes) || (blanks & (0 - digits)) != 0) return std::nullopt;
    const auto hundredth = static_cast<unsigned char>(field[8]);
    if (static_cast<unsigned>(hundredth - '0') > 9) return std::nullopt;
    const std::uint64_t text =
        ((x | each_byte(0x10)) & integer_bytes) | (tenth << 48) | (std::uint64_t{hundredth} << 56);
    std::uint64_t units = eight_digits(text - each_byte('0'));
    for (std::size_t k = 9; k < codes_.wavelength_width; ++k) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(field[k])) - '0';
      if (digit > 9) return std::nullopt;
      units = units * 10 + digit;
    }
    return units;
  }

  const PlainRecordCheck::CodeTexts& codes_;
  std::size_t code_end_;
  std::uint64_t code_bytes_;
  std::size_t wavelength_end_;
};

// A run under learned code texts: the records it passes over or sets aside,
// one by one as pass_plain_run stops at them.
class LearnedRun {
 public:
  LearnedRun(const CodeTextTest& test, PlainRecordCheck::SetAside& aside) noexcept : test_(test), aside_(aside) {
    aside_ = {};
  }

  // Whether the plain record at `start` (the run's `index`-th, from 1), not
  // turned away by the sums or the prefix, is passed over in the run.
  bool passes(const char* record, std::size_t line_feed, std::size_t start, std::size_t index) noexcept {
    std::uint64_t units = 0;
    switch (test_.judge(record, line_feed, units)) {
      case CodeTextTest::Verdict::pass:
        return true;
      case CodeTextTest::Verdict::hand_out:
        return false;
      case CodeTextTest::Verdict::set_aside:
        if (aside_.index != 0 && !CodeTextTest::surely_greater(units, units_)) return false;
        aside_ = {index, start, line_feed};
        units_ = units;
        return true;
    }
    return false;
  }

 private:
  const CodeTextTest& test_;
  PlainRecordCheck::SetAside& aside_;
  std::uint64_t units_ = 0;
};

}  // namespace

// A run under learned texts, as the 64-column run's loop hands a record to
// them: kept out of the loop's way.
struct PlainRecordCheck::Learned {
  LearnedRun& run;

  __attribute__((noinline)) bool passes(const char* record, std::size_t line_feed, std::size_t start,
                                        std::size_t index) noexcept {
    return run.passes(record, line_feed, start, index);
  }
};

#if defined(EWDECK_CLASSIFY_AVX2)
namespace {

// The top bits of the 32 bytes, as the columns of one half of a word.
__attribute__((target("avx2"))) inline std::uint64_t top_bits(__m256i bytes, unsigned half) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))} << (32 * half);
}

}  // namespace

// Each byte looked up by its two halves in two 16-entry tables; a byte's class
// is the AND of the two entries, one bit per class, and no bit at all for a
// byte that may not stand in a plain field. Records of the usual length end
// in the last 64 columns of the window; one that ends sooner (a line feed in
// the first 128) is decided the general way.
//
// A record whose every numeric field is as a formatted write leaves it is
// proved plain on the bytes alone, in a few operations per 32 columns; any
// other record goes to the field rules, by words of column bits.
__attribute__((target("avx2,bmi"), always_inline)) inline std::uint64_t PlainRecordCheck::one_pass_packed(
    const char* bytes) const noexcept {
  constexpr char D = static_cast<char>(digit_class), S = sign_class, P = point_class, N = line_feed_class,
                 B = blank_class;
  // By the low half: ' ' and '0' (0), the other digits, '\n' (A), '+' (B), '-' (D), '.' (E).
  const __m256i low_table = _mm256_setr_epi8(B | D, D, D, D, D, D, D, D, D, D, N, S, 0, S, P, 0,  //
                                             B | D, D, D, D, D, D, D, D, D, D, N, S, 0, S, P, 0);
  // By the high half: control characters (0), blank and punctuation (2), digits (3).
  const __m256i high_table = _mm256_setr_epi8(N, 0, S | P | B, D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                              N, 0, S | P | B, D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i line_feed_byte = _mm256_set1_epi8('\n');
  // One block at a time, each done with before the next is loaded, so that
  // nothing waits in memory. For the usual record, on the bytes alone: a
  // numeric column may hold no byte of no class (the least class byte of
  // the numeric columns, every other column made all ones, is not zero); a
  // point only where a real's point belongs; a sign or a blank only after a
  // blank, or in a field's first column. Then each field is blanks, then a
  // sign or none, then digits with at most the one point: plain. Any other
  // record is decided by the field rules (unusual_record).
  __m256i early = _mm256_setzero_si256();
  __m256i least = _mm256_set1_epi8(-1);
  __m256i strays = _mm256_setzero_si256();
  std::uint64_t feeds = 0;
  for (std::size_t i = 0; i < 2 * word_count; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * i));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble);
    const __m256i c = _mm256_and_si256(_mm256_shuffle_epi8(low_table, v), _mm256_shuffle_epi8(high_table, high));
    if (i < 2 * word_count - 2) {
      early = _mm256_or_si256(early, c);
    } else {
      // The last word: where the record ends.
      feeds |= top_bits(_mm256_cmpeq_epi8(v, line_feed_byte), static_cast<unsigned>(i % 2));
    }
    const __m256i fill = _mm256_load_si256(reinterpret_cast<const __m256i*>(other_columns_.data() + 32 * i));
    least = _mm256_min_epu8(least, _mm256_or_si256(c, fill));
    // The byte before each column's: loaded where it stands, but for the
    // record's first block, whose first column has no byte before it that
    // the check may read (and needs none: it starts a field).
    const __m256i before = i == 0 ? _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15)
                                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * i - 1));
    const __m256i after_blank = _mm256_cmpeq_epi8(before, blank);
    // The classes that may not stand in each column, given the byte before it.
    const __m256i refused = _mm256_or_si256(
        _mm256_andnot_si256(after_blank,
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(after_blank_only_.data() + 32 * i))),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(unexpected_classes_.data() + 32 * i)));
    strays = _mm256_or_si256(strays, _mm256_and_si256(c, refused));
  }
  // A line feed in the first 128 columns: a short record, decided the general way.
  if (_mm256_testz_si256(early, _mm256_set1_epi8(N)) == 0) return packed(cut_and_check_any(bytes));
  if (feeds == 0) return 0;
  const std::size_t line_feed = 64 * (word_count - 1) + static_cast<std::size_t>(__builtin_ctzll(feeds));
  const std::size_t size = bytes[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
  // Columns after the record's end hold the next record's bytes: a record
  // that ends before its last numeric field is decided apart.
  if (size < numeric_end_) {
    Classes c = classify_window(bytes, true);
    return packed(Cut{line_feed, plain(c, size)});
  }
  const __m256i no_class = _mm256_cmpeq_epi8(least, _mm256_setzero_si256());
  if (_mm256_testz_si256(strays, strays) != 0 && _mm256_testz_si256(no_class, no_class) != 0) {
    return packed(Cut{line_feed, true});
  }
  return unusual_record(bytes, line_feed, size);
}

// Kept out of the usual record's way, so that its tables and masks stay in
// registers from record to record.
__attribute__((noinline)) std::uint64_t PlainRecordCheck::unusual_record(const char* bytes, std::size_t line_feed,
                                                                         std::size_t size) const noexcept {
  Classes c = classify_window(bytes, true);
  return packed(Cut{line_feed, plain(c, size)});
}

__attribute__((target("avx2,bmi"))) std::uint64_t PlainRecordCheck::cut_and_check_one_pass(
    const char* bytes) const noexcept {
  if (avx512_) return cut_and_check_64(bytes);
  return one_pass_packed(bytes);
}

// The same loop as pass_plain_run_any, with the check inline, so that its
// tables and masks stay in registers from record to record.
__attribute__((target("avx2,bmi"))) PlainRecordCheck::Run PlainRecordCheck::pass_plain_run_one_pass(
    const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums, const PrefixWindow& prefix,
    std::array<bool, 2> bounded) const noexcept {
  const DigitSumTest test(sums, bounded[0]);
  const PrefixTest prefix_test(prefix, bounded[1]);
  // In locals, not in the result, so that they stay in registers.
  std::size_t records = 0, length = 0, last = 0, second_last = 0;
  std::optional<Cut> next;
  while (records < max_records && length < size) {
    const char* const record = bytes + length;
    const std::uint64_t cut = one_pass_packed(record);
    const std::size_t line_feed = static_cast<std::size_t>(cut >> 2);
    if (cut == 0 || length + line_feed >= size) break;
    const bool plain = (cut & 2) != 0;
    if (!plain || !(test.turns_away(record, line_feed) || prefix_test.turns_away(record, line_feed))) {
      next = Cut{line_feed, plain};
      break;
    }
    second_last = last;
    last = length;
    length += line_feed + 1;
    ++records;
  }
  return Run{records, length, last, second_last, next};
}

#define EWDECK_TARGET_64 target("avx512f,avx512bw,avx512vbmi,avx2,bmi")

// The one pass 64 columns at a time: the window is three blocks, and every
// test of the 32-column way is folded into a byte of refused classes per
// column, from one of two tables by whether the byte before is a blank. A block costs a
// lookup of its classes, a compare of the bytes before, a blend of the two
// tables and one accumulating AND-OR; whatever it finds goes to the general
// way, which decides exactly.
__attribute__((EWDECK_TARGET_64, always_inline)) inline std::uint64_t PlainRecordCheck::one_pass_packed_64(
    const char* bytes) const noexcept {
  const __m512i classes_low = _mm512_load_si512(ascii_class_table.data());
  const __m512i classes_high = _mm512_load_si512(ascii_class_table.data() + 64);
  const __m512i blank = _mm512_set1_epi8(' ');
  const __m512i not_ascii = _mm512_set1_epi8(-1);
  __m512i strays = _mm512_setzero_si512();
  __m512i v = _mm512_setzero_si512();
  for (std::size_t i = 0; i < word_count; ++i) {
    v = _mm512_loadu_si512(bytes + 64 * i);
    const __mmask64 ascii = _mm512_cmpgt_epi8_mask(v, not_ascii);
    const __m512i c = _mm512_mask2_permutex2var_epi8(classes_low, v, ascii, classes_high);
    // (Zero-masked, with no lane masked: the plain form leaves GCC 12 to
    // warn of its undefined start.)
    const __m512i before =
        i == 0 ? _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(column_before_table.data()), v)
               : _mm512_loadu_si512(bytes + 64 * i - 1);
    const __m512i refused =
        _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(before, blank), _mm512_load_si512(refused_.data() + 64 * i),
                               _mm512_load_si512(refused_after_blank_.data() + 64 * i));
    strays = _mm512_ternarylogic_epi64(strays, c, refused, 0xF8);  // strays | (c & refused)
  }
  const std::uint64_t feeds = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
  if (_mm512_test_epi64_mask(strays, strays) == 0 && feeds != 0) {
    const std::size_t line_feed = 64 * (word_count - 1) + static_cast<std::size_t>(__builtin_ctzll(feeds));
    const std::size_t size = bytes[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    // Columns after the record's end hold the next record's bytes.
    if (size >= numeric_end_) return packed(Cut{line_feed, true});
  }
  return unusual_record_64(bytes);
}

__attribute__((noinline)) std::uint64_t PlainRecordCheck::unusual_record_64(const char* bytes) const noexcept {
  return packed(cut_and_check_any(bytes));
}

__attribute__((EWDECK_TARGET_64)) std::uint64_t PlainRecordCheck::cut_and_check_64(const char* bytes) const noexcept {
  return one_pass_packed_64(bytes);
}

// The run of the 64-column way. With 32 registers, the test of the learned
// texts fits in its loop beside the check's tables: a record they pass over
// costs no new start of the run.
__attribute__((EWDECK_TARGET_64)) PlainRecordCheck::Run PlainRecordCheck::pass_plain_run_64(
    const char* bytes, std::size_t size, std::size_t max_records, const DigitSums& sums, const PrefixWindow& prefix,
    std::array<bool, 4> bounded, const CodeTexts* codes, Learned* learned) const noexcept {
  const DigitSumTest test(sums, bounded[0]);
  const PrefixTest prefix_test(prefix, bounded[1]);
  // As CodeTextTest::judge gives `pass`: a code of the passed texts, unless
  // the record is one of its own code that judge would set aside or hand out.
  const bool coded = codes != nullptr && bounded[2];
  const std::size_t code_first = coded ? codes->first : 0;
  const std::size_t code_end =
      coded ? std::size_t{codes->first} + codes->width : std::numeric_limits<std::size_t>::max();
  const std::uint64_t code_bytes = coded ? digit_words::first_bytes(codes->width) : 0;
  const std::uint64_t own = coded ? codes->own : 0;
  const std::size_t own_end = coded && bounded[3] ? std::size_t{codes->wavelength_first} + codes->wavelength_width
                                                  : std::numeric_limits<std::size_t>::max();
  const __mmask8 passed_lanes =
      static_cast<__mmask8>(coded ? (1U << std::min(codes->passed_count, CodeTexts::max_passed)) - 1 : 0U);
  const __m512i passed = coded ? _mm512_loadu_si512(codes->passed.data()) : _mm512_setzero_si512();
  // In locals, not in the result, so that they stay in registers.
  std::size_t records = 0, length = 0, last = 0, second_last = 0;
  std::optional<Cut> next;
  while (records < max_records && length < size) {
    const char* const record = bytes + length;
    const std::uint64_t cut = one_pass_packed_64(record);
    const std::size_t line_feed = static_cast<std::size_t>(cut >> 2);
    if (cut == 0 || length + line_feed >= size) break;
    const bool plain = (cut & 2) != 0;
    if (!plain || !(test.turns_away(record, line_feed) || prefix_test.turns_away(record, line_feed))) {
      const std::size_t record_size = line_feed > 0 && record[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
      const std::uint64_t code = digit_words::text_word(record + code_first) & code_bytes;
      const bool passed_over =
          plain && record_size >= code_end && !(code == own && record_size >= own_end) &&
          _mm512_mask_cmpeq_epi64_mask(passed_lanes, _mm512_set1_epi64(static_cast<long long>(code)), passed) != 0;
      // The rest of what the texts decide: a record set aside stays in the run.
      if (!passed_over && !(plain && learned != nullptr && learned->passes(record, line_feed, length, records + 1))) {
        next = Cut{line_feed, plain};
        break;
      }
    }
    second_last = last;
    last = length;
    length += line_feed + 1;
    ++records;
  }
  return Run{records, length, last, second_last, next};
}
#undef EWDECK_TARGET_64

#else
std::uint64_t PlainRecordCheck::cut_and_check_one_pass(const char* bytes) const noexcept {
  return packed(cut_and_check_any(bytes));
}

PlainRecordCheck::Run PlainRecordCheck::pass_plain_run_one_pass(const char* bytes, std::size_t size,
                                                                std::size_t max_records, const DigitSums& sums,
                                                                const PrefixWindow& prefix,
                                                                std::array<bool, 2> bounded) const noexcept {
  return pass_plain_run_any(bytes, size, max_records, sums, prefix, bounded);
}

std::uint64_t PlainRecordCheck::cut_and_check_64(const char* bytes) const noexcept {
  return packed(cut_and_check_any(bytes));
}

PlainRecordCheck::Run PlainRecordCheck::pass_plain_run_64(const char* bytes, std::size_t size, std::size_t max_records,
                                                          const DigitSums& sums, const PrefixWindow& prefix,
                                                          std::array<bool, 4> bounded, const CodeTexts*,
                                                          Learned*) const noexcept {
  return pass_plain_run_any(bytes, size, max_records, sums, prefix, {bounded[0], bounded[1]});
}

#endif

PlainRecordCheck::Run PlainRecordCheck::pass_plain_run(const char* bytes, std::size_t size, std::size_t max_records,
                                                       const DigitSums& sums,
                                                       const PrefixWindow& prefix) const noexcept {
  const std::array<bool, 2> bounded{bounds_a_field(sums), bounds_a_field(prefix)};
  if (avx512_ && one_pass_) {
    return pass_plain_run_64(bytes, size, max_records, sums, prefix, {bounded[0], bounded[1], false, false}, nullptr,
                             nullptr);
  }
  if (one_pass_) return pass_plain_run_one_pass(bytes, size, max_records, sums, prefix, bounded);
  return pass_plain_run_any(bytes, size, max_records, sums, prefix, bounded);
}

PlainRecordCheck::Run PlainRecordCheck::pass_plain_run_any(const char* bytes, std::size_t size, std::size_t max_records,
                                                           const DigitSums& sums, const PrefixWindow& prefix,
                                                           std::array<bool, 2> bounded) const noexcept {
  const DigitSumTest test(sums, bounded[0]);
  const PrefixTest prefix_test(prefix, bounded[1]);
  Run run;
  while (run.records < max_records && run.length < size) {
    const char* const record = bytes + run.length;
    const std::optional<Cut> cut = cut_and_check(record);
    if (!cut || run.length + cut->line_feed >= size) break;
    if (!cut->plain || !(test.turns_away(record, cut->line_feed) || prefix_test.turns_away(record, cut->line_feed))) {
      run.next = cut;
      break;
    }
    run.second_last = run.last;
    run.last = run.length;
    run.length += cut->line_feed + 1;
    ++run.records;
  }
  return run;
}

// The runs of the plain pass, one after another, each stopped at a record
// the learned texts then pass over or set aside: the loop of the usual run is
// left as it is, so that its tables and masks stay in registers, and a record
// the texts decide costs another start of it. The 64-column way has the
// registers to decide them in its loop.
PlainRecordCheck::Run PlainRecordCheck::pass_plain_run(const char* bytes, std::size_t size, std::size_t max_records,
                                                       const DigitSums& sums, const PrefixWindow& prefix,
                                                       const CodeTexts& codes, SetAside& aside) const noexcept {
  const CodeTextTest code_test(codes, bounds_a_field(codes), sets_aside(codes));
  LearnedRun learned(code_test, aside);
  const std::array<bool, 2> bounded{bounds_a_field(sums), bounds_a_field(prefix)};
  if (avx512_ && one_pass_) {
    // One run: its loop decides every record by the texts itself.
    Learned in_loop{learned};
    return pass_plain_run_64(bytes, size, max_records, sums, prefix,
                             {bounded[0], bounded[1], bounds_a_field(codes), sets_aside(codes)}, &codes, &in_loop);
  }
  Run run;
  while (run.records < max_records && run.length < size) {
    const std::size_t from = run.length;
    const std::size_t most = max_records - run.records;
    const Run part = one_pass_ ? pass_plain_run_one_pass(bytes + from, size - from, most, sums, prefix, bounded)
                               : pass_plain_run_any(bytes + from, size - from, most, sums, prefix, bounded);
    if (part.records >= 2) {
      run.second_last = run.length + part.second_last;
      run.last = run.length + part.last;
    } else if (part.records == 1) {
      run.second_last = run.last;
      run.last = run.length;
    }
    run.records += part.records;
    run.length += part.length;
    run.next = part.next;
    if (!part.next || !part.next->plain || run.records == max_records) break;
    const char* const record = bytes + run.length;
    if (!learned.passes(record, part.next->line_feed, run.length, run.records + 1)) break;
    run.next.reset();
    run.second_last = run.last;
    run.last = run.length;
    run.length += part.next->line_feed + 1;
    ++run.records;
  }
  return run;
}

bool PlainRecordCheck::bounds_a_field(const CodeTexts& codes) const noexcept {
  if (!usable_ || codes.width == 0 || codes.width > 8 || codes.first + std::size_t{8} > window) return false;
  for (std::size_t f = 0; f < field_count_; ++f) {
    if (fields_[f].first == codes.first && fields_[f].width == codes.width) return true;
  }
  return false;
}

bool PlainRecordCheck::sets_aside(const CodeTexts& codes) const noexcept {
  // The wavelength field as the prefix takes one, with at least two decimals.
  return codes.sets_aside && codes.below_high >= 0 && codes.wavelength_width >= 9 && codes.wavelength_width <= 15 &&
         bounds_a_field(codes) && bounds_a_field(PrefixWindow{codes.wavelength_first, codes.wavelength_width, 0, 0});
}

bool PlainRecordCheck::bounds_a_field(const DigitSums& sums) const noexcept {
  if (!usable_ || sums.width == 0 || sums.width > 7 || sums.first + std::size_t{8} > window) return false;
  for (std::size_t f = 0; f < field_count_; ++f) {
    if (fields_[f].first == sums.first && fields_[f].width == sums.width) return true;
  }
  return false;
}

bool PlainRecordCheck::bounds_a_field(const PrefixWindow& prefix) const noexcept {
  if (!usable_ || prefix.width < 8 || prefix.first + std::size_t{8} > window) return false;
  for (std::size_t f = 0; f < field_count_; ++f) {
    const NumericField& field = fields_[f];
    if (field.first == prefix.first && field.width == prefix.width && !field.integer &&
        field.width == field.digits + 7) {
      return true;
    }
  }
  return false;
}

bool PlainRecordCheck::plain(Classes& c, std::size_t size) const noexcept {
  if (size < numeric_end_) {
    // Columns the record does not reach read as blanks.
    const Columns present = present_columns(size);
    for (std::size_t word = 0; word < word_count; ++word) {
      c.other[word] &= present[word];
      c.digit[word] &= present[word];
      c.point[word] &= present[word];
      c.sign[word] &= present[word];
    }
  }
  std::uint64_t stray = 0;
  for (std::size_t word = 0; word < word_count; ++word) stray |= c.other[word] & numeric_columns_[word];
  // A comma, a letter, a tab or any other byte in a numeric field.
  if (stray != 0) return false;

  if (in_words_) {
    std::uint64_t fails = 0;
    for (std::size_t word = 0; word < word_count; ++word) {
      fails |= word_fails(word, c.digit[word] | c.point[word] | c.sign[word], c.sign[word], c.point[word], 0);
    }
    return fails == 0;
  }

  for (std::size_t f = 0; f < field_count_; ++f) {
    const NumericField& field = fields_[f];
    const std::uint64_t points = bits_of(c.point, field.first, field.width);
    const std::uint64_t signs = bits_of(c.sign, field.first, field.width);
    const std::uint64_t digits = bits_of(c.digit, field.first, field.width);
    // A second point, a point in an integer, a second sign (in a real: an
    // exponent sign), or a sign after a digit or a point (an exponent): all
    // left to the exact decode.
    if ((points & (points - 1)) != 0 || (field.integer && points != 0)) return false;
    if ((signs & (signs - 1)) != 0) return false;
    if (signs != 0 && ((digits | points) & (signs - 1)) != 0) return false;
  }
  return true;
}

}  // namespace ewdeck::textio
