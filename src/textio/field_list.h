// Field lists: the column layout of a record, written the way the deck's
// readers document it ("I5,3F5.2", "3X,'star name  ',$") and turned into a
// table of FieldCodes at compile time. A malformed list does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ewdeck::textio {

enum class FieldKind : std::uint8_t {
  integer,      // Iw
  real,         // Fw.d
  text,         // Aw, or A (width 0: as wide as the variable)
  skip,         // nX
  literal,      // 'quoted text'
  end_record,   // /
  no_line_end,  // $
};

struct FieldCode {
  FieldKind kind = FieldKind::skip;
  std::uint16_t width = 0;
  std::uint8_t digits = 0;
  std::string_view literal{};

  constexpr bool consumes_value() const noexcept {
    return kind == FieldKind::integer || kind == FieldKind::real || kind == FieldKind::text;
  }
  friend constexpr bool operator==(const FieldCode&, const FieldCode&) = default;
};

using FieldList = std::span<const FieldCode>;

// Widths are bounded so that every editor can work in a fixed stack buffer.
inline constexpr std::uint16_t max_field_width = 255;
inline constexpr std::uint8_t max_fraction_digits = 64;

namespace detail {

template <std::size_t N>
struct FieldListText {
  char text[N]{};
  consteval FieldListText(const char (&source)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = source[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Walks a field list text; calls emit(code) once per code with repeats expanded.
// Any error throws, which inside constant evaluation is a compile error.
template <typename Emit>
constexpr void parse_field_list_text(std::string_view s, Emit&& emit) {
  std::size_t i = 0;
  auto number = [&]() -> unsigned {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') throw "field list: digits expected";
    unsigned value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(s[i] - '0');
      if (value > max_field_width) throw "field list: number too large";
      ++i;
    }
    return value;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'') {
      const std::size_t start = ++i;
      while (i < s.size() && s[i] != '\'') ++i;
      if (i >= s.size()) throw "field list: unterminated literal";
      emit(FieldCode{FieldKind::literal, static_cast<std::uint16_t>(i - start), 0, s.substr(start, i - start)});
      ++i;
    } else if (c == '/') {
      emit(FieldCode{FieldKind::end_record, 0, 0, {}});
      ++i;
    } else if (c == '$') {
      emit(FieldCode{FieldKind::no_line_end, 0, 0, {}});
      ++i;
    } else {
      unsigned repeat = 1;
      bool counted = false;
      if (c >= '0' && c <= '9') {
        repeat = number();
        counted = true;
        if (repeat == 0) throw "field list: zero repeat";
      }
      if (i >= s.size()) throw "field list: code expected";
      const char code = s[i++];
      FieldCode field{};
      if (code == 'X') {
        if (!counted) throw "field list: X needs a count";
        field = FieldCode{FieldKind::skip, static_cast<std::uint16_t>(repeat), 0, {}};
        repeat = 1;
      } else if (code == 'I') {
        const unsigned w = number();
        if (w == 0) throw "field list: zero width";
        field = FieldCode{FieldKind::integer, static_cast<std::uint16_t>(w), 0, {}};
      } else if (code == 'F') {
        const unsigned w = number();
        if (i >= s.size() || s[i] != '.') throw "field list: F needs .d";
        ++i;
        const unsigned d = number();
        if (w == 0 || d > max_fraction_digits) throw "field list: bad F width";
        field = FieldCode{FieldKind::real, static_cast<std::uint16_t>(w), static_cast<std::uint8_t>(d), {}};
      } else if (code == 'A') {
        unsigned w = 0;
        if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          w = number();
          if (w == 0) throw "field list: zero width";
        }
        field = FieldCode{FieldKind::text, static_cast<std::uint16_t>(w), 0, {}};
      } else {
        throw "field list: unknown code";
      }
      for (unsigned r = 0; r < repeat; ++r) emit(field);
    }
    if (i < s.size()) {
      if (s[i] != ',') throw "field list: comma expected";
      ++i;
      if (i >= s.size()) throw "field list: trailing comma";
    }
  }
}

template <FieldListText S>
consteval std::size_t count_field_codes() {
  std::size_t n = 0;
  parse_field_list_text(S.view(), [&](const FieldCode&) { ++n; });
  return n;
}

template <FieldListText S>
consteval auto parse_field_list() {
  std::array<FieldCode, count_field_codes<S>()> codes{};
  std::size_t n = 0;
  parse_field_list_text(S.view(), [&](const FieldCode& code) { codes[n++] = code; });
  return codes;
}

}  // namespace detail

// field_list<"I5,2F8.2"> is a constexpr array of FieldCodes.
template <detail::FieldListText S>
inline constexpr auto field_list = detail::parse_field_list<S>();

}  // namespace ewdeck::textio
