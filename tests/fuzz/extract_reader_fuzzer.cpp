// The line-database extract reader: any text.
//
// Properties:
//  - an extract is refused with a reason, or read with its header;
//  - every record is 166 columns from a line of the text, the lines in
//    increasing order, with a positive wavelength, and plain: every field
//    reads as a session's search reads it, without the general decode;
//  - every error is counted, every diagnostic names a line of the text, in order;
//  - the text read in pieces on the threads gives the same records and diagnostics.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "deck/deck_records.h"
#include "fuzz_check.h"
#include "textio/plain_record.h"
#include "tools/convert/extract_reader.h"
#include "tools/convert/list_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ewdeck::tools;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ExtractReading reading = read_extract(text, 1);
  if (!reading.header) {
    FUZZ_CHECK(!reading.refusal.empty());
    FUZZ_CHECK(reading.records.empty());
    return 0;
  }
  std::uint64_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  if (!text.empty() && text.back() != '\n') ++lines;

  FUZZ_CHECK(reading.records.size() % reading.packing.width() == 0);
  FUZZ_CHECK(reading.record_count() == reading.record_lines.size());
  for (std::size_t i = 0; i < reading.record_lines.size(); ++i) {
    FUZZ_CHECK(reading.record_lines[i] >= 1 && reading.record_lines[i] <= lines);
    if (i > 0) FUZZ_CHECK(reading.record_lines[i] > reading.record_lines[i - 1]);
    const std::string record = reading.record(i);
    const std::string_view wl = std::string_view(record).substr(0, 11);
    bool digit = false;
    for (const char c : wl) {
      FUZZ_CHECK(c == ' ' || c == '.' || (c >= '0' && c <= '9'));
      digit = digit || (c >= '1' && c <= '9');
    }
    FUZZ_CHECK(digit);
    static const ewdeck::textio::PlainRecordCheck plain(ewdeck::deck::line_list_layout);
    FUZZ_CHECK(plain.is_plain(record));
  }
  std::uint64_t errors = 0;
  for (std::size_t i = 0; i < reading.diagnostics.size(); ++i) {
    const ExtractDiagnostic& d = reading.diagnostics[i];
    FUZZ_CHECK(d.line >= 1 && d.line <= lines);
    if (i > 0) FUZZ_CHECK(d.line >= reading.diagnostics[i - 1].line);
    FUZZ_CHECK(d.message.find('\n') == std::string::npos);
    errors += d.severity == Severity::error ? 1 : 0;
  }
  FUZZ_CHECK(errors == reading.errors);

  // The same text, repeated past the size that is read in pieces, gives its records once per copy.
  // (For one input in 64: the copies cost a read of 20,000 lines.)
  if (size > 0 && size < 4096 && text.back() == '\n' && data[0] % 64 == 0) {
    const std::size_t copies = parallel_extract_lines / lines + 1;
    {
      // The header is read once; the copies after it are data lines and trailers again.
      std::string large;
      large.reserve(size * copies);
      for (std::size_t i = 0; i < copies; ++i) large += text;
      const ExtractReading one = read_extract(large, 1);
      const ExtractReading many = read_extract(large, 5);
      FUZZ_CHECK(one.header.has_value() == many.header.has_value());
      FUZZ_CHECK(one.records == many.records);
      FUZZ_CHECK(one.record_lines == many.record_lines);
      FUZZ_CHECK(one.diagnostics.size() == many.diagnostics.size());
      for (std::size_t i = 0; i < one.diagnostics.size(); ++i)
        FUZZ_CHECK(one.diagnostics[i].line == many.diagnostics[i].line &&
                   one.diagnostics[i].message == many.diagnostics[i].message);
    }
  }
  return 0;
}
