// Line-list records (166 columns) for the tests and the benchmarks, made
// field by field from the column layout with the C library's formatting, so
// that the expected bytes never come from the program under test. Header
// only: the benchmarks build without the tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace test_support {

// One record of the line list, field by field.
struct LineListEntry {
  double wl = 0;
  double gflog = 0;
  double code = 0;
  double e = 0;
  double xj = 0;
  std::string label;
  double ep = 0;
  double xjp = 0;
  std::string labelp;
  double gammar = 0;
  double gammas = 0;
  double gammaw = 0;
  std::string ref;
  int nblo = 0;
  int nbup = 0;
  int iso1 = 0;
  double x1 = 0;
  int iso2 = 0;
  double x2 = 0;
  std::string other1;
  std::string other2;
  int lande = 0;
  int landeg = 0;
  int isoshift = 0;
  double alpha = 0;
};

namespace record_fields {

// printf-style field of a number.
template <typename Number>
void add(std::string& record, const char* format, Number value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  record += buffer;
}

// A text field: cut or blank-padded to its width.
inline void add_text(std::string& record, std::string_view value, std::size_t width) {
  record += value.substr(0, width);
  if (value.size() < width) record.append(width - value.size(), ' ');
}

}  // namespace record_fields

// Columns 1-11 WL F11.4, 12-18 GFLOG F7.3, 19-24 CODE F6.2, 25-36 E F12.3,
// 37-41 XJ F5.1, 42 blank, 43-52 LABEL, 53-64 EP F12.3, 65-69 XJP F5.1,
// 70 blank, 71-80 LABELP, 81-98 GAMMAR/GAMMAS/GAMMAW F6.2, 99-102 REF,
// 103-106 NBLO/NBUP I2, 107-109 ISO1 I3, 110-115 X1 F6.3, 116-118 ISO2 I3,
// 119-124 X2 F6.3, 125-144 OTHER1/OTHER2, 145-154 LANDE/LANDEG I5,
// 155-160 ISOSHIFT I6, 161-166 ALPHA F6.3.
inline std::string line_list_record(const LineListEntry& entry) {
  using record_fields::add;
  using record_fields::add_text;
  std::string record;
  record.reserve(166);
  add(record, "%11.4f", entry.wl);
  add(record, "%7.3f", entry.gflog);
  add(record, "%6.2f", entry.code);
  add(record, "%12.3f", entry.e);
  add(record, "%5.1f", entry.xj);
  record += ' ';
  add_text(record, entry.label, 10);
  add(record, "%12.3f", entry.ep);
  add(record, "%5.1f", entry.xjp);
  record += ' ';
  add_text(record, entry.labelp, 10);
  add(record, "%6.2f", entry.gammar);
  add(record, "%6.2f", entry.gammas);
  add(record, "%6.2f", entry.gammaw);
  add_text(record, entry.ref, 4);
  add(record, "%2d", entry.nblo);
  add(record, "%2d", entry.nbup);
  add(record, "%3d", entry.iso1);
  add(record, "%6.3f", entry.x1);
  add(record, "%3d", entry.iso2);
  add(record, "%6.3f", entry.x2);
  add_text(record, entry.other1, 10);
  add_text(record, entry.other2, 10);
  add(record, "%5d", entry.lande);
  add(record, "%5d", entry.landeg);
  add(record, "%6d", entry.isoshift);
  add(record, "%6.3f", entry.alpha);
  return record;
}

// A record with every field set: WL 400.0000, GFLOG -1.234, CODE 26.01, ...
// ALPHA 0.242; a good record to plant faults in.
inline LineListEntry every_field_set() {
  LineListEntry entry;
  entry.wl = 400.0;
  entry.gflog = -1.234;
  entry.code = 26.01;
  entry.e = 12345.678;
  entry.xj = 2.5;
  entry.label = "a5D";
  entry.ep = 34567.891;
  entry.xjp = 3.5;
  entry.labelp = "z5F";
  entry.gammar = 8.12;
  entry.gammas = -6.05;
  entry.gammaw = -7.61;
  entry.ref = "K88";
  entry.nblo = 1;
  entry.nbup = 12;
  entry.iso1 = 56;
  entry.x1 = -0.057;
  entry.iso2 = 2;
  entry.x2 = 0.125;
  entry.other1 = "other one";
  entry.other2 = "other two";
  entry.lande = 1234;
  entry.landeg = -567;
  entry.isoshift = -12;
  entry.alpha = 0.242;
  return entry;
}

// `record` with `text` written over it from column `column` (from 1).
inline std::string planted(std::string record, std::size_t column, std::string_view text) {
  record.replace(column - 1, text.size(), text);
  return record;
}

// The record of every_field_set() with the wavelength and code texts given,
// right-aligned in their columns as a hand may have typed them.
inline std::string good_record(std::string_view wl = "400.0000", std::string_view code = "26.01") {
  const auto right = [](std::string_view text, std::size_t width) {
    return std::string(width - text.size(), ' ') + std::string(text);
  };
  return planted(planted(line_list_record(every_field_set()), 1, right(wl, 11)), 19, right(code, 6));
}

}  // namespace test_support
