// Eight characters of a record as one 64-bit word, the first in the lowest
// byte: the tests and conversions the fast paths make a word at a time, where
// a test per character would cost a branch per character. Every reader of a
// numeric field's text uses these, so that each trick is written and proved
// once (tests/digit_words_test.cpp).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ewdeck::textio::digit_words {

constexpr std::uint64_t each_byte(std::uint8_t b) noexcept { return 0x0101010101010101ULL * b; }
constexpr std::uint64_t high_bits = each_byte(0x80);
constexpr std::uint64_t low_nibbles = each_byte(0x0F);

// The eight characters from `text` on, in one load (a copy of fewer would be
// stored in pieces and read back whole, which the processor cannot forward:
// a stall per record).
constexpr std::uint64_t text_word(const char* text) noexcept {
  std::uint64_t x = 0;
  if (std::is_constant_evaluated()) {
    for (int i = 7; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(text[i]);
    return x;
  }
  std::memcpy(&x, text, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

// The low `n` bytes (0 to 8) of a word: its first `n` characters.
constexpr std::uint64_t first_bytes(unsigned n) noexcept {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// The high bit of every byte whose low seven bits are at least `b` (at most
// 0x80): for ASCII text, of every byte at least `b`. No byte borrows from the
// next, as each is at least 0x80 before `b` is taken away.
constexpr std::uint64_t at_least(std::uint64_t x, std::uint8_t b) noexcept {
  return ((x | high_bits) - each_byte(b)) & high_bits;
}

// The high bit of every byte whose low seven bits are at most `b` (below
// 0x80); no byte borrows, as each is at least 0x80 before its bits are taken
// away.
constexpr std::uint64_t at_most(std::uint64_t x, std::uint8_t b) noexcept {
  return ((each_byte(b) | high_bits) - (x & ~high_bits)) & high_bits;
}

// The high bit of every byte that is an ASCII digit, whatever the others hold.
constexpr std::uint64_t digit_bytes(std::uint64_t x) noexcept { return at_least(x, '0') & at_most(x, '9') & ~x; }

// The high bit of every byte equal to `c`, exactly.
constexpr std::uint64_t bytes_equal(std::uint64_t x, char c) noexcept {
  const std::uint64_t z = x ^ each_byte(static_cast<std::uint8_t>(c));
  return ~(((z & ~high_bits) + ~high_bits) | z) & high_bits;
}

// As bytes_equal in two operations fewer, with one false mark: the borrow of
// an equal byte also marks the bytes right after it that differ from `c` in
// their lowest bit alone. For text that cannot hold such a byte (a plain
// field holds no 21, 2C or 2F beside its blanks, signs and points).
constexpr std::uint64_t bytes_nearly_equal(std::uint64_t x, char c) noexcept {
  const std::uint64_t z = x ^ each_byte(static_cast<std::uint8_t>(c));
  return (z - each_byte(1)) & ~z & high_bits;
}

// The values of the digits of a plain numeric field's characters, every other
// byte zero. Of the bytes a plain field holds, a blank (20), a sign (2B, 2D),
// a point (2E) or a digit (30-39), the digits alone have bit 4 set, and their
// low halves are their values.
constexpr std::uint64_t plain_digit_values(std::uint64_t x) noexcept { return x & (((x >> 4) & each_byte(1)) * 0x0F); }

// The sum of the eight bytes, when it stays below 256: one multiplication
// gathers them into the highest byte.
constexpr std::uint64_t byte_sum(std::uint64_t x) noexcept { return (x * each_byte(1)) >> 56; }

// The number eight digit values (0 to 9, a byte each) form, the lowest byte
// the most significant: pairs, then the pairs' four pairs in two products.
constexpr std::uint64_t eight_digits(std::uint64_t v) noexcept {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

}  // namespace ewdeck::textio::digit_words
