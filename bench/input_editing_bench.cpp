// What decoding costs on the line-list search's hot path: one 166-column
// record walked by the 26-field list into the 25 line-list variables, and the
// two numeric conversions on their own.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "textio/field_list.h"
#include "textio/fixed_text.h"
#include "textio/input_editing.h"

namespace {

using namespace ewdeck::textio;

// The two 1X items skip a column without taking a target and 2I5 stands for two integers, so the
// list consumes 25 targets. The widths add up to 166 columns.
constexpr auto& line_list_fields = field_list<
    "F11.4,F7.3,F6.2,F12.3,F5.1,1X,A10,F12.3,F5.1,1X,A10,F6.2,F6.2,F6.2,A4,I2,I2,I3,F6.3,I3,F6.3,"
    "A10,A10,2I5,I6,F6.3">;

// A handful of different records, so that the branch predictor cannot learn one.
std::vector<std::string> line_list_records() {
  std::vector<std::string> records;
  // The values change with i but never outgrow their columns: at i = 63 the wavelength is 302.3373
  // and the third field is back at 26.00, since 63 % 3 is 0.
  for (int i = 0; i < 64; ++i) {
    char text[256];
    const int size = std::snprintf(
        text, sizeof text,
        "%11.4f%7.3f%6.2f%12.3f%5.1f %-10s%12.3f%5.1f %-10s%6.2f%6.2f%6.2f%-4s%2d%2d%3d%6.3f%3d%6.3f"
        "%-10s%-10s%5d%5d%6d%6.3f",
        300.0 + 0.0371 * i, -1.234 - 0.01 * i, 26.00 + (i % 3) * 0.01, 12345.678 + i, 2.5, "a5D", 34567.891 - i, 3.5,
        "z5F", 8.12, -6.05, -7.61, "K88", i % 10, 0, 56, -0.057, 0, 0.0, "", "", 1234, 567, -12, 0.242);
    // snprintf returns the full length, so a value too wide for its field shows up here. It would
    // shift every later column, and the benchmark would then time a different record.
    if (size != 166) std::abort();
    records.emplace_back(text, static_cast<std::size_t>(size));
  }
  return records;
}

struct LineListVariables {
  float WL = 0, GFLOG = 0, CODE = 0, E = 0, XJ = 0, EP = 0, XJP = 0, GAMMAR = 0, GAMMAS = 0, GAMMAW = 0, X1 = 0, X2 = 0,
        ALPHA = 0;
  FixedText<10> LABEL, LABELP, OTHER1, OTHER2;
  FixedText<4> REF;
  std::int32_t NBLO = 0, NBUP = 0, ISO1 = 0, ISO2 = 0, LANDE = 0, LANDEG = 0, ISOSHIFT = 0;

  // The order is that of the fields in the record, not of the declarations: X1 sits between ISO1
  // and ISO2. The entries point into this object, so it must stay in place for as long as the
  // array is used.
  std::array<InTarget, 25> targets() {
    return {&WL,     &GFLOG,        &CODE,         &E,         &XJ,     LABEL.span(), &EP,   &XJP, LABELP.span(),
            &GAMMAR, &GAMMAS,       &GAMMAW,       REF.span(), &NBLO,   &NBUP,        &ISO1, &X1,  &ISO2,
            &X2,     OTHER1.span(), OTHER2.span(), &LANDE,     &LANDEG, &ISOSHIFT,    &ALPHA};
  }
};

void BM_DecodeLineListRecord(benchmark::State& state) {
  const std::vector<std::string> records = line_list_records();
  LineListVariables variables;
  // Built once, outside the timed loop, so that an iteration pays for decoding alone; each record
  // overwrites the values of the one before.
  const std::array<InTarget, 25> targets = variables.targets();
  std::size_t next = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& record = records[next];
    next = (next + 1) % records.size();
    if (!decode_record(record, line_list_fields, targets)) {
      state.SkipWithError("record did not decode");
      break;
    }
    // Nothing else reads the variables, so without this the compiler could drop the stores being
    // measured.
    benchmark::DoNotOptimize(variables);
    bytes += static_cast<std::int64_t>(record.size());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeLineListRecord);

void BM_DecodeReal(benchmark::State& state) {
  // A plain value, a negative one, one with more digits and one with an exponent, taken in turn;
  // the last is 8 columns wide, the others 10.
  const std::array<std::string_view, 4> fields = {"  400.0000", "    -1.234", " 12345.678", "  1.5E-2"};
  std::size_t next = 0;
  float value = 0.0F;
  for (auto _ : state) {
    // Both the returned result and the stored value are kept alive, so neither half of the
    // conversion can be optimized away.
    benchmark::DoNotOptimize(decode_real(fields[next], 4, value));
    benchmark::DoNotOptimize(value);
    next = (next + 1) % fields.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeReal);

void BM_DecodeInteger(benchmark::State& state) {
  // All are five columns wide and padded on the left, with a negative number and a zero among
  // them.
  const std::array<std::string_view, 4> fields = {" 1234", "  -12", "    0", "  567"};
  std::size_t next = 0;
  std::int32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_integer(fields[next], value));
    benchmark::DoNotOptimize(value);
    next = (next + 1) % fields.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeInteger);

}  // namespace
