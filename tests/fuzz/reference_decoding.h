// A slow, literal reading of the column rules of field input, written apart
// from the record layer so that the fuzz targets can hold its decoder to it:
// cut each field at its columns (a numeric field stops at a comma), drop the
// blanks that do not count, and let the C library's strtof round the decimal
// number once.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "textio/field_list.h"
#include "textio/input_editing.h"

namespace ewdeck::fuzz {

inline bool reference_integer(std::string_view field, std::int32_t& out) {
  std::string kept;
  for (const char c : field) {
    if (c != ' ') kept += c;
  }
  bool negative = false;
  std::size_t i = 0;
  if (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) negative = kept[i++] == '-';
  std::int64_t magnitude = 0;
  for (; i < kept.size(); ++i) {
    if (kept[i] < '0' || kept[i] > '9') return false;
    magnitude = magnitude * 10 + (kept[i] - '0');
    if (magnitude > (std::int64_t{1} << 31)) return false;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool reference_real(std::string_view field, unsigned digits, float& out) {
  std::size_t start = 0;
  while (start < field.size() && std::string_view(" \t\n\v\f\r").find(field[start]) != std::string_view::npos) {
    ++start;
  }
  std::string t;
  for (std::size_t i = start; i < field.size(); ++i) {
    if (field[i] != ' ') t += field[i];
  }

  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i < t.size() && (lower(t[i]) == 'i' || lower(t[i]) == 'n')) {
    std::string word;
    for (; i < t.size(); ++i) word += lower(t[i]);
    if (word == "inf" || word == "infinity") {
      out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
      return true;
    }
    if (word == "nan") {
      out = std::numeric_limits<float>::quiet_NaN();
      return true;
    }
    return false;
  }

  std::string mantissa;
  bool point = false;
  std::int64_t fraction_digits = 0;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      mantissa += t[i];
      if (point) ++fraction_digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  bool exponent_negative = false;
  std::int64_t exponent = 0;
  if (i < t.size()) {
    const char l = lower(t[i]);
    if (l == 'e' || l == 'd' || l == 'q') {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponent_negative = t[i++] == '-';
    } else if ((t[i] == '+' || t[i] == '-') && (point || !mantissa.empty())) {
      // 1.5-2: a sign right after the mantissa starts the exponent.
      exponent_negative = t[i++] == '-';
    } else {
      return false;
    }
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      if (exponent < 100'000'000) exponent = exponent * 10 + (t[i] - '0');
    }
  }
  if (mantissa.empty()) {
    out = 0.0F;
    return true;
  }
  const std::int64_t decimals = point ? fraction_digits : static_cast<std::int64_t>(digits);
  const std::int64_t exponent10 = (exponent_negative ? -exponent : exponent) - decimals;
  const std::string text = (negative ? "-" : "") + mantissa + "e" + std::to_string(exponent10);
  const float value = std::strtof(text.c_str(), nullptr);
  if (std::isinf(value)) return false;
  out = value;
  return true;
}

// Decodes `record` by `fields` into `targets`; false at the first field that
// is not a number of its kind (the targets before it are assigned).
inline bool reference_decode(std::string_view record, textio::FieldList fields,
                             std::span<const textio::InTarget> targets) {
  std::size_t position = 0;
  std::size_t next = 0;
  for (const textio::FieldCode& code : fields) {
    if (code.kind == textio::FieldKind::skip) {
      position += code.width;
      continue;
    }
    if (!code.consumes_value()) continue;
    if (next == targets.size()) break;
    const textio::InTarget& target = targets[next++];
    const auto columns = [&](std::size_t width) {
      return position >= record.size() ? std::string_view{} : record.substr(position, width);
    };

    if (const auto* text = std::get_if<std::span<char>>(&target)) {
      const std::size_t length = text->size();
      const std::size_t width = code.width == 0 ? length : code.width;
      std::string field(columns(width));
      field.resize(width, ' ');  // columns past the record's end read as blanks
      const std::string value =
          width > length ? field.substr(width - length) : field + std::string(length - width, ' ');
      for (std::size_t k = 0; k < length; ++k) (*text)[k] = value[k];
      position += width;
      continue;
    }

    std::string_view field = columns(code.width);
    if (const std::size_t comma = field.find(','); comma != std::string_view::npos) {
      field = field.substr(0, comma);
      position += comma + 1;
    } else {
      position += code.width;
    }
    if (const auto* integer = std::get_if<std::int32_t*>(&target)) {
      if (!reference_integer(field, **integer)) return false;
    } else if (!reference_real(field, code.digits, *std::get<float*>(target))) {
      return false;
    }
  }
  return true;
}

}  // namespace ewdeck::fuzz
