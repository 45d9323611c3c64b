/*
 * Turns each row into one line of CSV or JSON, built in `line_` cell by cell and sent to the
 * stream by end_row(). The cell methods all reach begin_cell(), directly or through one another,
 * which writes the separator and, in JSON, the column's key, and advances `cell_`. A caller
 * therefore gives one cell per column, in column order, then calls end_row(), and calls finish()
 * after the last row so that a listing without rows still gets its CSV header.
 */
#include "tools/listing/listing_writer.h"

#include <cassert>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <system_error>

#include "tools/listing/json_number.h"

namespace ewdeck::tools {

namespace {

constexpr std::string_view csv_line_end = "\r\n";
constexpr std::string_view hex_digits = "0123456789ABCDEF";

void append_byte_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 if
// there is none (overlong forms, surrogates and values above U+10FFFF are not).
std::size_t utf8_sequence(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms, so
  // two-byte leads start at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte has a range that depends on the lead. ED A0 80 would be the surrogate
    // U+D800, so after ED the second byte stops at 0x9F; E0 80 80 would be an overlong NUL, so
    // after E0 it starts at 0xA0.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Tested on the raw value, which is enough: the \xNN escapes added later hold none of these four
// characters.
bool csv_needs_quotes(std::string_view value) noexcept {
  return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

void append_json_string(std::string& out, std::string_view value) {
  out += '"';
  std::size_t at = 0;
  while (at < value.size()) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence(value.substr(at));
      if (length == 0) {
        // The backslash of \xNN is itself escaped in JSON: the string holds the four characters.
        out += '\\';
        append_byte_escape(out, byte);
        // One byte is passed over, not a presumed sequence, so a good character after a broken
        // lead survives: E2 41 becomes \\xE2 and then A.
        ++at;
      } else {
        out += value.substr(at, length);
        at += length;
      }
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += value[at];
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += hex_digits[byte >> 4];
      out += hex_digits[byte & 0xF];
    } else {
      out += value[at];
    }
    ++at;
  }
  out += '"';
}

void append_csv_field(std::string& out, std::string_view value) {
  const bool quoted = csv_needs_quotes(value);
  if (quoted) out += '"';
  // Taken after the opening quote, so that the loop below does not double that one.
  const std::size_t start = out.size();
  append_valid_utf8(out, value, true);
  if (quoted) {
    // Double the quotes of what was just appended.
    for (std::size_t i = start; i < out.size(); ++i) {
      // The new quote goes in before the old one and `i` steps onto the old one, which the loop's
      // own increment then passes; otherwise the same quote would be doubled without end. a"b
      // becomes a""b.
      if (out[i] == '"') out.insert(i++, 1, '"');
    }
    out += '"';
  }
}

// Strips spaces only; a tab stays part of the field. For "  12 " the first kept index is 2 and the
// last 3, giving length 2.
std::string_view trimmed(std::string_view field) noexcept {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

}  // namespace

void append_valid_utf8(std::string& out, std::string_view value, bool escape_nul) {
  std::size_t at = 0;
  while (at < value.size()) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (byte < 0x80) {
      if (byte == 0 && escape_nul) {
        append_byte_escape(out, byte);
      } else {
        out += value[at];
      }
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence(value.substr(at));
    if (length == 0) {
      append_byte_escape(out, byte);
      ++at;
    } else {
      out += value.substr(at, length);
      at += length;
    }
  }
}

ListingWriter::ListingWriter(std::ostream& out, ListingFormat format, std::span<const std::string_view> columns)
    : out_(out), format_(format), columns_(columns) {
  // Later code tests for one of the two data formats and takes the other as given, so text must
  // not get in.
  assert(format != ListingFormat::text);
}

void ListingWriter::header() {
  // Set for JSON too, where nothing is written, so that end_row() and finish() do not come back
  // here.
  header_written_ = true;
  if (format_ != ListingFormat::csv) return;
  // A buffer of its own: when end_row() calls this, `line_` already holds the finished first row.
  std::string line;
  for (const std::string_view name : columns_) {
    if (!line.empty()) line += ',';
    append_csv_field(line, name);
  }
  line += csv_line_end;
  out_ << line;
}

void ListingWriter::begin_cell() {
  assert(cell_ < columns_.size());
  if (format_ == ListingFormat::csv) {
    if (cell_ != 0) line_ += ',';
  } else {
    line_ += cell_ == 0 ? '{' : ',';
    append_json_string(line_, columns_[cell_]);
    line_ += ':';
  }
  ++cell_;
}

ListingWriter& ListingWriter::text(std::string_view value) {
  begin_cell();
  if (format_ == ListingFormat::csv) {
    append_csv_field(line_, value);
  } else {
    append_json_string(line_, value);
  }
  return *this;
}

ListingWriter& ListingWriter::number(std::string_view field) {
  const std::string_view digits = trimmed(field);
  // Left to none() before any begin_cell() here, since none() makes that call itself and the field
  // would otherwise take two columns.
  if (digits.empty()) return none();
  if (format_ == ListingFormat::json) {
    begin_cell();
    // A refused field has appended nothing, so the string starts cleanly after the colon: .5 is
    // written 0.5, while NaN becomes "NaN".
    if (!append_json_number(line_, digits)) append_json_string(line_, digits);
    return *this;
  }
  return text(digits);
}

ListingWriter& ListingWriter::number(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const std::to_chars_result result = std::to_chars(std::begin(digits), std::end(digits), value);
  assert(result.ec == std::errc{});
  begin_cell();
  line_.append(digits, result.ptr);
  return *this;
}

ListingWriter& ListingWriter::boolean(bool value) {
  begin_cell();
  line_ += value ? "true" : "false";
  return *this;
}

ListingWriter& ListingWriter::none() {
  begin_cell();
  if (format_ == ListingFormat::json) line_ += "null";
  return *this;
}

void ListingWriter::end_row() {
  assert(cell_ == columns_.size());
  // Must come before the row is sent, or the header would follow it.
  if (!header_written_) header();
  if (format_ == ListingFormat::csv) {
    line_ += csv_line_end;
  } else {
    line_ += "}\n";
  }
  out_ << line_;
  line_.clear();
  cell_ = 0;
  ++rows_;
}

void ListingWriter::finish() {
  if (!header_written_) header();
}

}  // namespace ewdeck::tools
