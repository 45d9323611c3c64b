// Fixed-length text: a variable of declared length N, always blank-padded on
// the right. Trailing blanks belong to the value; comparisons with a text of
// another length extend the shorter one with blanks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace ewdeck::textio {

template <std::size_t N>
class FixedText {
 public:
  constexpr FixedText() { chars_.fill(' '); }
  constexpr FixedText(std::string_view value) { assign(value); }  // NOLINT: implicit on purpose

  // Cuts a longer value, pads a shorter one.
  constexpr void assign(std::string_view value) {
    chars_.fill(' ');
    std::copy_n(value.begin(), std::min(value.size(), N), chars_.begin());
  }

  constexpr std::string_view view() const { return {chars_.data(), N}; }
  constexpr std::span<char> span() { return chars_; }
  static constexpr std::size_t size() { return N; }

  // Blank-extended comparison.
  constexpr bool equals(std::string_view other) const {
    const std::string_view self = view();
    const std::size_t n = std::max(self.size(), other.size());
    for (std::size_t i = 0; i < n; ++i) {
      const char a = i < self.size() ? self[i] : ' ';
      const char b = i < other.size() ? other[i] : ' ';
      if (a != b) return false;
    }
    return true;
  }

 private:
  std::array<char, N> chars_{};
};

}  // namespace ewdeck::textio
