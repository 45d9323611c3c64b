// Builders for the records the program reads and writes, made field by field
// from their column layouts with the C library's own formatting, so that the
// expected bytes never come from the program under test.
#pragma once

#include <string>
#include <vector>

#include "support/line_list_record.h"

namespace e2e {

// Fw.d of a single-precision value: the exact binary value rounded to d
// decimals, right-aligned; the leading "0" dropped when that alone makes it
// fit; w asterisks when it does not fit.
std::string fixed(float value, int width, int decimals);
// Iw: right-aligned, asterisks when too wide.
std::string integer(int value, int width);
// Aw of a text variable of length w: the text cut or blank-padded to w.
std::string text(const std::string& value, int width);
// An 80-character card.
std::string card80(const std::string& value);

// The value a field reads back as: the nearest single-precision value of the
// decimal text.
float reread(const std::string& field);

// One record of the line list (166 columns), as the unit tests and the
// benchmarks make them too.
using test_support::line_list_record;
using test_support::LineListEntry;

// The values of the deck's record A and record B.
struct DeckLine {
  float wl = 0;
  float gflog = 0;
  float xj = 0;
  float e = 0;
  float xjp = 0;
  float ep = 0;
  float code = 0;
  std::string label;
  std::string labelp;
  int nelion = 0;
  float gammar = 0;
  float gammas = 0;
  float gammaw = 0;
  std::string ref;
  int nblo = 0;
  int nbup = 0;
  int iso1 = 0;
  float x1 = 0;
  int iso2 = 0;
  float x2 = 0;
  std::string other1;
  std::string other2;
  float alpha = 0;
};

// A line found in the line list, with the species index it gets.
DeckLine matched(const LineListEntry& entry, int nelion);

// The deck's line header: "LINE", EW F10.2, WLOBS F10.4, a blank and the
// first 56 characters of the star name (81 columns).
std::string line_header(float ew, float wlobs, const std::string& star);
// Record A (80 columns) and record B (86 columns).
std::string record_a(const DeckLine& line);
std::string record_b(const DeckLine& line);

// The values one journal entry carries.
struct JournalLine {
  float wlobs = 0;
  float wltol = 0;
  float ew = 0;
  float gflog = 0;
  std::string ref;
  float xj = 0;
  float e = 0;
  float xjp = 0;
  float ep = 0;
  float code = 0;
  int nelion = 0;
  float gammar = 0;
  float gammas = 0;
  float gammaw = 0;
  float alpha = 0;
};

JournalLine journalled(float wlobs, float wltol, float ew, const DeckLine& found);
// The 16 records of a journal entry.
std::vector<std::string> journal_entry(const JournalLine& line);
// The first four records, all a failed search leaves.
std::vector<std::string> journal_fragment(float wlobs, float wltol, float ew);

// What a replay of the entry puts in records A and B: the journal's values
// as they read back, WL taken from WLOBS, and the fields the journal does
// not carry taken from `carried` (blank and zero before any line is found).
DeckLine replayed(const JournalLine& line, const DeckLine& carried = DeckLine{});

// Appends records to a list.
void append(std::vector<std::string>& to, const std::vector<std::string>& records);

}  // namespace e2e
