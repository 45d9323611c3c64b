// Opt-in (EWDECK_EXHAUSTIVE=1): a full run takes about 16 minutes on 15 cores.
//
// Every one of the 2^32 binary32 bit patterns through output editing (against
// an oracle built from the exact value) and through input editing (its
// shortest digits must read back as the same bits). The sampled sweeps of the
// other suites catch most faults; this one leaves no value out.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "textio/input_editing.h"
#include "textio/output_editing.h"

namespace ewdeck::textio {
namespace {

struct Layout {
  unsigned width, digits;
};
// The widths of the deck and the journal that a sampled sweep could miss a carry or a tie in.
constexpr Layout layouts[] = {{10, 4}, {12, 3}, {6, 2}, {5, 1}};

// Wide enough for any shortest float text ("-1.1754944e-38" is the longest kind).
constexpr std::size_t round_trip_width = 20;

// The value widened to double is exact, and glibc's printf rounds the exact
// value ties to even, so only the field layout is ours here.
std::string oracle_fixed(float value, unsigned width, unsigned digits) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    const std::string sign = value < 0.0f ? "-" : "";
    text = sign + "Infinity";
    if (text.size() > width) text = sign + "Inf";
  } else {
    char buffer[512];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(digits), std::fabs(static_cast<double>(value)));
    const std::string magnitude(buffer, static_cast<std::size_t>(n));
    // A negative value rounded to zero keeps its "-"; a zero of either sign has none.
    const std::string sign = value < 0.0f ? "-" : "";
    text = sign + magnitude;
    if (text.size() == width + 1 && magnitude.rfind("0.", 0) == 0) text = sign + magnitude.substr(1);
  }
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

struct Failure {
  std::uint32_t bits;
  std::string what;
};

class Sweep {
 public:
  static constexpr std::size_t kept_failures = 5;

  void run(std::uint64_t first, std::uint64_t end) {
    for (std::uint64_t bits = first; bits < end; ++bits) check(static_cast<std::uint32_t>(bits));
  }

  std::uint64_t failure_count() const { return failure_count_; }
  const std::vector<Failure>& failures() const { return failures_; }

 private:
  void fail(std::uint32_t bits, std::string what) {
    if (++failure_count_ <= kept_failures) failures_.push_back({bits, std::move(what)});
  }

  void check(std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    for (const Layout& layout : layouts) check_output(bits, value, layout);
    check_round_trip(bits, value);
  }

  void check_output(std::uint32_t bits, float value, const Layout& layout) {
    char got[32];
    const bool fitted = edit_fixed(value, layout.width, layout.digits, got);
    const std::string_view text(got, layout.width);
    const std::string want = oracle_fixed(value, layout.width, layout.digits);
    if (text != want || fitted != (want != std::string(layout.width, '*'))) {
      std::ostringstream what;
      what << "F" << layout.width << "." << layout.digits << ": got '" << text << "'" << (fitted ? "" : " (overflow)")
           << ", want '" << want << "'";
      fail(bits, what.str());
    }
  }

  void check_round_trip(std::uint32_t bits, float value) {
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    if (written.ec != std::errc{}) {
      fail(bits, "to_chars failed");
      return;
    }
    const std::string_view text(shortest, static_cast<std::size_t>(written.ptr - shortest));
    read_back(bits, value, text);
    // The same number written with the other exponent letter the deck's readers accept.
    if (const std::size_t e = text.find('e'); e != std::string_view::npos) {
      std::string with_d(text);
      with_d[e] = 'D';
      read_back(bits, value, with_d);
    }
  }

  void read_back(std::uint32_t bits, float value, std::string_view text) {
    char field[round_trip_width];
    std::fill(field, field + round_trip_width - text.size(), ' ');
    std::copy(text.begin(), text.end(), field + round_trip_width - text.size());
    float back = 0.0f;
    const FieldResult status = decode_real(std::string_view(field, round_trip_width), 0, back);
    // Digits keep their sign, so -0 comes back as -0; a NaN only needs to stay a NaN.
    const bool same = std::isnan(value) ? std::isnan(back) : std::bit_cast<std::uint32_t>(back) == bits;
    if (!status || !same) {
      std::ostringstream what;
      what << "read back '" << text << "': ";
      if (!status) {
        what << "conversion error";
      } else {
        what << "got bits 0x" << std::hex << std::bit_cast<std::uint32_t>(back);
      }
      fail(bits, what.str());
    }
  }

  std::uint64_t failure_count_ = 0;
  std::vector<Failure> failures_;
};

bool exhaustive_requested() {
  const char* setting = std::getenv("EWDECK_EXHAUSTIVE");
  return setting != nullptr && std::string_view(setting) == "1";
}

TEST(ExhaustiveFloat, EveryBitPatternEditsAndReadsBack) {
  if (!exhaustive_requested()) {
    GTEST_SKIP() << "all 2^32 floats take minutes; run with EWDECK_EXHAUSTIVE=1 to include them";
  }
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  std::vector<Sweep> sweeps(workers);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    const std::uint64_t first = patterns * w / workers;
    const std::uint64_t end = patterns * (w + 1) / workers;
    threads.emplace_back([&sweep = sweeps[w], first, end] { sweep.run(first, end); });
  }
  for (std::thread& thread : threads) thread.join();

  std::uint64_t failures = 0;
  for (const Sweep& sweep : sweeps) {
    failures += sweep.failure_count();
    for (const Failure& failure : sweep.failures()) {
      std::ostringstream bits;
      bits << "0x" << std::hex << failure.bits;
      ADD_FAILURE() << "bits " << bits.str() << " (" << std::setprecision(9) << std::bit_cast<float>(failure.bits)
                    << "): " << failure.what;
    }
  }
  EXPECT_EQ(failures, 0u) << "over " << workers << " workers, each reporting its first " << Sweep::kept_failures;
}

}  // namespace
}  // namespace ewdeck::textio
