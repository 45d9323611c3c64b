/*
 * Packs the wavelength text into integer keys, which are then sorted in place.
 */
#include "tools/convert/list_order.h"

#include <algorithm>

namespace ewdeck::tools {

OrderKey order_key(const char* wl, std::size_t index) noexcept {
  OrderKey key;
  // Without the unsigned cast, a negative char would sign-extend and overwrite the characters
  // already shifted in.
  for (std::size_t i = 0; i < 8; ++i) key.high = key.high << 8 | static_cast<unsigned char>(wl[i]);
  for (std::size_t i = 8; i < order_key_columns; ++i) key.low = key.low << 8 | static_cast<unsigned char>(wl[i]);
  key.index = index;
  return key;
}

void sort_keys(std::span<OrderKey> keys) { std::sort(keys.begin(), keys.end()); }

}  // namespace ewdeck::tools
