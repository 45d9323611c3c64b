// The word-at-a-time tests and conversions, held to a byte-by-byte reading of
// the same characters: every byte value in every place of a word, beside
// neighbours that could borrow or carry into it.
#include "textio/digit_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ewdeck::textio::digit_words {
namespace {

// The same conversions, worked out when compiled.
static_assert(text_word("12345678") % 256 == '1' && text_word("12345678") >> 56 == '8');
static_assert(eight_digits(text_word("12345678") - each_byte('0')) == 12345678);
static_assert(digit_bytes(text_word("  12.5x9")) == 0x8000800080800000ULL);
static_assert(byte_sum(plain_digit_values(text_word(" -12.5+9"))) == 17);

// Eight characters as a word, the first in the lowest byte.
std::uint64_t word_of(std::string_view text) {
  EXPECT_EQ(text.size(), 8U);
  return text_word(text.data());
}

std::uint8_t byte_at(std::uint64_t x, int i) { return static_cast<std::uint8_t>(x >> (8 * i)); }

// The high bit of every byte for which `holds` is true.
template <typename Test>
std::uint64_t bytes_where(std::uint64_t x, Test holds) {
  std::uint64_t marks = 0;
  for (int i = 0; i < 8; ++i) {
    if (holds(byte_at(x, i))) marks |= std::uint64_t{0x80} << (8 * i);
  }
  return marks;
}

TEST(DigitWords, TextWordKeepsTextOrder) {
  const std::string text = "ABCDEFGHIJ";
  for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
    const std::uint64_t x = text_word(text.data() + at);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(byte_at(x, i), static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)])) << at << ' ' << i;
    }
  }
}

TEST(DigitWords, FirstBytes) {
  const std::array<std::uint64_t, 9> expected = {
      0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
  for (unsigned n = 0; n < expected.size(); ++n) EXPECT_EQ(first_bytes(n), expected[n]) << n;
}

// Every byte value in every place, its neighbours the bytes that could
// disturb a borrow or a carry (zero, the highest, bytes on either side of the
// bounds tested).
TEST(DigitWords, MasksMatchAByteByByteTest) {
  constexpr std::array<std::uint8_t, 9> neighbours = {0x00, 0x01, 0x20, 0x21, 0x2F, 0x3A, 0x7F, 0x80, 0xFF};
  constexpr std::array<std::uint8_t, 8> bounds = {0x00, 0x01, '0', '9', '9' + 1, ' ' + 1, 0x7F, 0x80};
  constexpr std::string_view sought = " .-+0";
  for (const std::uint8_t neighbour : neighbours) {
    for (int place = 0; place < 8; ++place) {
      for (unsigned value = 0; value < 256; ++value) {
        std::uint64_t x = each_byte(neighbour);
        x &= ~(std::uint64_t{0xFF} << (8 * place));
        x |= std::uint64_t{value} << (8 * place);
        SCOPED_TRACE(testing::Message() << std::hex << "word " << x);
        for (const std::uint8_t b : bounds) {
          EXPECT_EQ(at_least(x, b), bytes_where(x, [b](std::uint8_t c) { return (c & 0x7F) >= b; })) << int{b};
          if (b < 0x80) {
            EXPECT_EQ(at_most(x, b), bytes_where(x, [b](std::uint8_t c) { return (c & 0x7F) <= b; })) << int{b};
          }
        }
        EXPECT_EQ(digit_bytes(x), bytes_where(x, [](std::uint8_t c) { return c >= '0' && c <= '9'; }));
        for (const char c : sought) {
          EXPECT_EQ(bytes_equal(x, c),
                    bytes_where(x, [c](std::uint8_t y) { return y == static_cast<std::uint8_t>(c); }))
              << c;
        }
      }
    }
  }
}

// Words of a plain field's characters, from a fixed pseudo-random sequence.
std::vector<std::uint64_t> plain_words() {
  constexpr std::string_view plain = " +-.0123456789";
  std::vector<std::uint64_t> words;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int n = 0; n < 20000; ++n) {
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      x |= std::uint64_t{static_cast<std::uint8_t>(plain[(state >> 33) % plain.size()])} << (8 * i);
    }
    words.push_back(x);
  }
  return words;
}

TEST(DigitWords, PlainFieldTestsMatchAByteByByteTest) {
  for (const std::uint64_t x : plain_words()) {
    SCOPED_TRACE(testing::Message() << std::hex << "word " << x);
    std::uint64_t values = 0;
    std::uint64_t sum = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t c = byte_at(x, i);
      if (c >= '0' && c <= '9') {
        const auto value = static_cast<std::uint64_t>(c - '0');
        values |= value << (8 * i);
        sum += value;
      }
    }
    EXPECT_EQ(plain_digit_values(x), values);
    EXPECT_EQ(byte_sum(plain_digit_values(x)), sum);
    for (const char c : std::string_view(" .-+")) EXPECT_EQ(bytes_nearly_equal(x, c), bytes_equal(x, c)) << c;
  }
}

// The cheaper test's one false mark: the bytes right after an equal one that
// differ from the byte sought in their lowest bit alone.
TEST(DigitWords, NearlyEqualMarksTheBytesRightAfterAnEqualOne) {
  struct Case {
    std::string_view text;
    char sought;
    std::uint64_t marks;
  };
  const Case cases[] = {
      {"  12.500", ' ', 0x8080},
      {" !!     ", ' ', 0x8080808080808080ULL},  // the borrow runs on through both
      {"!       ", ' ', 0x8080808080808000ULL},  // no equal byte before it
      {"1.//5   ", '.', 0x80808000},
      {"-,  ,   ", '-', 0x8080},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytes_nearly_equal(word_of(c.text), c.sought), c.marks) << c.text;
  }
}

TEST(DigitWords, EightDigits) {
  struct Case {
    std::string_view text;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"00000000", 0},        {"00000001", 1},        {"10000000", 10000000}, {"12345678", 12345678},
      {"87654321", 87654321}, {"99999999", 99999999}, {"09080706", 9080706},  {"90000009", 90000009},
  };
  for (const Case& c : cases) EXPECT_EQ(eight_digits(word_of(c.text) - each_byte('0')), c.value) << c.text;
  // A stride through all eight-digit numbers that meets every digit in every place.
  for (std::uint64_t n = 0; n < 100000000; n += 9091) {
    std::array<char, 9> text{};
    std::snprintf(text.data(), text.size(), "%08llu", static_cast<unsigned long long>(n));
    ASSERT_EQ(eight_digits(text_word(text.data()) - each_byte('0')), n) << text.data();
  }
}

}  // namespace
}  // namespace ewdeck::textio::digit_words
