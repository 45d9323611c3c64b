// The order a converted list is written in: by the characters of the
// records' WL fields (one format, right-aligned, so the wavelengths' order),
// records of one WL in the extracts' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ewdeck::tools {

// A record's WL field as two big-endian integers, which compare as memcmp
// compares the characters, and the record's number, which breaks a tie: an
// unstable sort of these keys gives the stable order, and moves 24 bytes a
// record instead of looking up two records on each compare.
struct OrderKey {
  std::uint64_t high = 0;  // characters 1-8
  std::uint32_t low = 0;   // characters 9-11
  std::size_t index = 0;

  friend bool operator<(const OrderKey& a, const OrderKey& b) noexcept {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.index < b.index;
  }
};

inline constexpr std::size_t order_key_columns = 11;

// The key of the record numbered `index`, from its WL field's 11 characters.
OrderKey order_key(const char* wl, std::size_t index) noexcept;

// The keys in the list's order.
void sort_keys(std::span<OrderKey> keys);

}  // namespace ewdeck::tools
