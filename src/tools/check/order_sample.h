// A guess, from a few records, at whether a line list is in wavelength
// order: check's duplicate test reads a list it takes for one in order
// without a table, and one it does not into the table from its first record,
// rather than reading much of it in order before finding out. The guess
// changes nothing that check reports, only how much it reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ewdeck::tools {

// Lists smaller than this are not sampled: reading one again costs little.
inline constexpr std::int64_t order_sample_bytes = std::int64_t{1} << 20;
// Records sampled.
inline constexpr unsigned order_samples = 64;

// Whether the wavelengths of records taken evenly from byte `start` to
// `size` of the regular file `fd` come in order (of the duplicate test's
// keys), a read of 4 KiB for each; records that do not read or read NaN are
// passed over, as are empty lines, the end-of-file mark, lines that do not
// end within the read, and failed reads.
bool sampled_in_order(int fd, std::int64_t start, std::int64_t size, std::size_t kept_columns);

}  // namespace ewdeck::tools
