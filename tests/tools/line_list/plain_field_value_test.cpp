// The shortcut for plain fields gives, bit for bit, the value of the record
// layer's conversion wherever it applies.
#include "tools/line_list/plain_field_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "textio/input_editing.h"

namespace ewdeck::tools {
namespace {

// True when the shortcut applied.
bool expect_same(const std::string& field, unsigned digits) {
  float shortcut = 0.0F;
  if (!plain_field_value(field, digits, shortcut)) return false;
  float general = 0.0F;
  EXPECT_EQ(textio::decode_real(field, digits, general).error, textio::DecodeError::none) << field;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(shortcut), std::bit_cast<std::uint32_t>(general))
      << '\'' << field << "' with " << digits << " digits";
  return true;
}

// Every mantissa near the top of the exact range, and a stride through all of
// them, with the point at every place the line list's fields put it.
TEST(PlainFieldValue, AgreesWithTheRecordLayer) {
  for (std::uint32_t m = 0; m < (1U << 24); m += (m > (1U << 24) - 5000 ? 1 : 97)) {
    const std::string digits = std::to_string(m);
    for (std::size_t decimals = 0; decimals <= 10 && decimals <= digits.size() + 3; ++decimals) {
      std::string text = digits;
      if (decimals > text.size()) text.insert(0, decimals - text.size(), '0');
      text.insert(text.size() - decimals, ".");
      expect_same("  " + text, 0);
      expect_same("-" + text, 0);
    }
    expect_same(digits, 4);  // implied decimals
    expect_same(" - " + digits, 2);
  }
}

TEST(PlainFieldValue, RandomPlainFields) {
  std::mt19937 random(7);
  constexpr std::string_view alphabet = "0123456789  .-+";
  int applied = 0;
  for (int n = 0; n < 400000; ++n) {
    std::string field(1 + random() % 12, ' ');
    for (char& c : field) c = alphabet[random() % alphabet.size()];
    if (expect_same(field, static_cast<unsigned>(random() % 12))) ++applied;
  }
  EXPECT_GT(applied, 40000);
}

TEST(PlainFieldValue, LeavesTheRestToTheGeneralConversion) {
  float value = 7.0F;
  // No digit; not plain; a mantissa of 2^53 or more; an exact midpoint
  // between two floats (16777217 = 2^24 + 1, 8388608.5 = 2^23 + 1/2).
  for (const std::string_view field : {"", "   ", "-", " . ", "1.2.3", "1E2", "1-2", "1,5", "\t1", "9007199254740992",
                                       "90071992547409.92", "16777217.", " 8388608.5", "-16777217.0"}) {
    EXPECT_FALSE(plain_field_value(field, 4, value)) << '\'' << field << '\'';
  }
  EXPECT_EQ(value, 7.0F);
  EXPECT_FALSE(plain_field_value("123", 23, value));
  ASSERT_TRUE(plain_field_value(" 4383545", 4, value));
  EXPECT_EQ(value, 438.3545F);
  ASSERT_TRUE(plain_field_value("-0.00", 2, value));
  EXPECT_TRUE(std::signbit(value));
}

// The value std::from_chars gives for a field's characters: blanks dropped,
// an implied point turned into an exponent.
float from_chars_value(std::string_view field, unsigned digits) {
  std::string text;
  bool point = false;
  for (const char c : field) {
    if (c == ' ' || c == '+') continue;
    if (c == '.') point = true;
    text += c;
  }
  if (!point) text += "e-" + std::to_string(digits);
  float value = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// The shortcut against std::from_chars (and the record layer); true when it applied.
bool expect_as_from_chars(const std::string& field, unsigned digits) {
  float shortcut = 0.0F;
  if (!plain_field_value(field, digits, shortcut)) return false;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(shortcut), std::bit_cast<std::uint32_t>(from_chars_value(field, digits)))
      << '\'' << field << "' with " << digits << " digits";
  float general = 0.0F;
  EXPECT_EQ(textio::decode_real(field, digits, general).error, textio::DecodeError::none) << field;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(shortcut), std::bit_cast<std::uint32_t>(general)) << '\'' << field << '\'';
  return true;
}

// Every digit count and every place of the point that the line list's real
// fields (5, 6, 7, 11 and 12 columns) hold, with and without a sign, pushed
// to the right or with blanks after; random digits, so mantissas of every
// size up to 2^53.
TEST(PlainFieldValue, AgreesWithFromCharsInEveryLayout) {
  std::mt19937_64 random(11);
  int applied = 0;
  int tried = 0;
  for (const std::size_t width :
       {std::size_t{5}, std::size_t{6}, std::size_t{7}, std::size_t{11}, std::size_t{12}, std::size_t{16}}) {
    for (std::size_t count = 1; count <= width; ++count) {
      for (std::size_t point = 0; point <= count + 1; ++point) {  // count + 1: no point
        for (const char sign : {'\0', '-', '+'}) {
          const std::size_t used = count + (point <= count ? 1 : 0) + (sign != '\0' ? 1 : 0);
          if (used > width) continue;
          for (int sample = 0; sample < 40; ++sample) {
            std::string number;
            for (std::size_t i = 0; i < count; ++i) number += static_cast<char>('0' + random() % 10);
            if (point <= count) number.insert(point, ".");
            if (sign != '\0') number.insert(0, 1, sign);
            const std::size_t blanks = width - used;
            const std::size_t after = sample % 4 == 0 ? random() % (blanks + 1) : 0;
            const std::string field = std::string(blanks - after, ' ') + number + std::string(after, ' ');
            ++tried;
            if (expect_as_from_chars(field, static_cast<unsigned>(random() % 8))) ++applied;
          }
        }
      }
    }
  }
  // Only mantissas of 2^53 or more (16 digits) and midpoints are left out.
  EXPECT_GT(applied, tried * 9 / 10);
}

// Texts at and next to the midpoints between neighbouring floats, where a
// value rounded first to double could round the wrong way to float: the
// midpoint's shortest decimal, and that decimal one unit up and down in its
// last digit, at 9 to 16 significant digits.
TEST(PlainFieldValue, AgreesWithFromCharsNextToMidpoints) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> magnitude(-8.0F, 16.0F);
  int applied = 0;
  int fallen_back = 0;
  for (int n = 0; n < 20000; ++n) {
    const float f = std::pow(10.0F, magnitude(random));
    const double midpoint = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2 * f))) / 2;
    for (int significant = 9; significant <= 16; ++significant) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*e", significant - 1, midpoint);
      // d.ddddde±x as a fixed-point text of the same digits.
      const std::string printed = text;
      const std::size_t e = printed.find('e');
      std::string digits = printed.substr(0, 1) + printed.substr(2, e - 2);
      const int exponent = std::stoi(printed.substr(e + 1));
      for (const int step : {0, 1, -1}) {
        std::string shifted = digits;
        // One unit in the last digit, carried by hand.
        int i = static_cast<int>(shifted.size()) - 1;
        if (step == 1) {
          while (i >= 0 && shifted[static_cast<std::size_t>(i)] == '9') shifted[static_cast<std::size_t>(i--)] = '0';
          if (i < 0) continue;
          ++shifted[static_cast<std::size_t>(i)];
        } else if (step == -1) {
          while (i >= 0 && shifted[static_cast<std::size_t>(i)] == '0') shifted[static_cast<std::size_t>(i--)] = '9';
          if (i < 0) continue;
          --shifted[static_cast<std::size_t>(i)];
        }
        // The point after digit exponent + 1 (or zeros before the digits).
        std::string fixed;
        const int point = exponent + 1;
        if (point <= 0) {
          fixed = "." + std::string(static_cast<std::size_t>(-point), '0') + shifted;
        } else if (point >= static_cast<int>(shifted.size())) {
          fixed = shifted + std::string(static_cast<std::size_t>(point) - shifted.size(), '0') + ".";
        } else {
          fixed = shifted.substr(0, static_cast<std::size_t>(point)) + "." +
                  shifted.substr(static_cast<std::size_t>(point));
        }
        if (fixed.size() > 16) continue;
        const std::string field = std::string(16 - fixed.size(), ' ') + fixed;
        if (expect_as_from_chars(field, 0)) {
          ++applied;
        } else {
          ++fallen_back;
        }
      }
    }
  }
  EXPECT_GT(applied, 100000);
  EXPECT_GT(fallen_back, 0);  // the exact midpoints
}

// Exact midpoints with few digits: odd multiples of half a unit in the last
// place, which only the general conversion may round (to even).
TEST(PlainFieldValue, LeavesExactMidpointsToTheGeneralConversion) {
  int midpoints = 0;
  for (int binade = 24; binade < 53; ++binade) {
    const std::uint64_t half_unit = std::uint64_t{1} << (binade - 24);
    for (std::uint64_t k = 1; k < 40; k += 2) {
      const std::uint64_t m = (std::uint64_t{1} << binade) + k * half_unit;
      const std::string text = std::to_string(m) + ".";
      if (text.size() > 16) continue;
      float value = 0.0F;
      EXPECT_FALSE(plain_field_value(text, 0, value)) << text;
      ++midpoints;
    }
  }
  for (const std::string_view text : {"8388608.5", "4194304.25", "4194304.75", "1048576.0625", "-2097152.125"}) {
    float value = 0.0F;
    EXPECT_FALSE(plain_field_value(text, 0, value)) << text;
  }
  EXPECT_GT(midpoints, 100);
}

// Fields as a writer of their code lays them out (the point where the code's
// decimals put it, blanks then digits before it), and the same with one
// character changed: a blank among the digits, a sign, the point moved.
TEST(PlainFieldValue, AgreesWithFromCharsInTheWrittenLayout) {
  std::mt19937_64 random(13);
  constexpr std::string_view changes = " -+.0";
  int applied = 0;
  for (std::size_t width = 8; width <= 16; ++width) {
    for (unsigned digits = 1; digits <= 8 && digits + 2 <= width; ++digits) {
      const std::size_t whole = width - digits - 1;
      for (std::size_t blanks = 0; blanks <= whole; ++blanks) {
        for (int sample = 0; sample < 30; ++sample) {
          std::string field(blanks, ' ');
          for (std::size_t i = blanks; i < whole; ++i) field += static_cast<char>('0' + random() % 10);
          field += '.';
          for (unsigned i = 0; i < digits; ++i) field += static_cast<char>('0' + random() % 10);
          if (expect_as_from_chars(field, digits)) ++applied;
          std::string changed = field;
          changed[random() % width] = changes[random() % changes.size()];
          if (changed.find_first_of("0123456789") != std::string::npos) expect_as_from_chars(changed, digits);
        }
      }
    }
  }
  EXPECT_GT(applied, 5000);
}

}  // namespace
}  // namespace ewdeck::tools
