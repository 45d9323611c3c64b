/*
 * Turns values into fixed-width text fields and joins the fields into whole records. Numbers go
 * through fixed() and integer(), which share one alignment and overflow rule; text goes through
 * text(), which cuts instead of overflowing. matched() narrows a line-list entry into a DeckLine,
 * from which record_a() and record_b() write the deck and journalled() picks what the journal
 * keeps. replayed() formats those journal values and reads them back. No state is kept between
 * calls.
 */
#include "e2e/support/records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {

namespace {

// A value of exactly `width` characters still fits; one more and the whole field turns to
// asterisks, so the columns after it never shift.
std::string right(const std::string& value, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (value.size() > w) return std::string(w, '*');
  return std::string(w - value.size(), ' ') + value;
}

// A journal field: one blank, then the number. Built by appending: a literal
// put in front of a temporary string goes through basic_string::insert, in
// which GCC 12 at -O3 sees a memcpy that may overlap (-Wrestrict) where none can.
std::string blank_then(const std::string& field) {
  std::string out(1, ' ');
  out += field;
  return out;
}

}  // namespace

std::string fixed(float value, int width, int decimals) {
  const auto w = static_cast<std::size_t>(width);
  if (std::isnan(value)) return right("NaN", width);
  // printf rounds the exact binary value half to even; float to double is exact.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
  std::string digits = buffer;
  // Negative zero loses its sign, but a tiny negative value that rounds to zero keeps it: -0.00001
  // to four decimals stays -0.0000.
  if (value == 0.0f && digits.front() == '-') digits.erase(0, 1);
  // One character too many is the only excess that dropping the zero can cure. For -0.25 in width
  // 4, "-0.25" has five characters, the zero sits at index 1, and "-.25" then fits.
  if (digits.size() == w + 1) {
    const std::size_t zero = digits.front() == '-' ? 1 : 0;
    if (digits.compare(zero, 2, "0.") == 0) digits.erase(zero, 1);
  }
  return right(digits, width);
}

std::string integer(int value, int width) { return right(std::to_string(value), width); }

std::string text(const std::string& value, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (value.size() >= w) return value.substr(0, w);
  return value + std::string(w - value.size(), ' ');
}

std::string card80(const std::string& value) { return text(value, 80); }

// strtof rounds the decimal text straight to single precision; going through double could round
// twice.
float reread(const std::string& field) { return std::strtof(field.c_str(), nullptr); }

// Narrowing happens here, once, so that later formatting starts from the single-precision value:
// an ep of 34782.420 becomes 34782.421875 and prints as 34782.422 in F12.3.
DeckLine matched(const LineListEntry& entry, int nelion) {
  auto f = [](double value) { return static_cast<float>(value); };
  DeckLine line;
  line.wl = f(entry.wl);
  line.gflog = f(entry.gflog);
  line.xj = f(entry.xj);
  line.e = f(entry.e);
  line.xjp = f(entry.xjp);
  line.ep = f(entry.ep);
  line.code = f(entry.code);
  line.label = entry.label;
  line.labelp = entry.labelp;
  line.nelion = nelion;
  line.gammar = f(entry.gammar);
  line.gammas = f(entry.gammas);
  line.gammaw = f(entry.gammaw);
  line.ref = entry.ref;
  line.nblo = entry.nblo;
  line.nbup = entry.nbup;
  line.iso1 = entry.iso1;
  line.x1 = f(entry.x1);
  line.iso2 = entry.iso2;
  line.x2 = f(entry.x2);
  line.other1 = entry.other1;
  line.other2 = entry.other2;
  line.alpha = f(entry.alpha);
  return line;
}

std::string line_header(float ew, float wlobs, const std::string& star) {
  return "LINE" + fixed(ew, 10, 2) + fixed(wlobs, 10, 4) + " " + text(star, 56);
}

std::string record_a(const DeckLine& line) {
  return fixed(line.wl, 10, 4) + fixed(line.gflog, 7, 3) + fixed(line.xj, 5, 1) + fixed(line.e, 12, 3) +
         fixed(line.xjp, 5, 1) + fixed(line.ep, 12, 3) + fixed(line.code, 9, 2) + text(line.label, 10) +
         text(line.labelp, 10);
}

std::string record_b(const DeckLine& line) {
  return fixed(line.wl, 10, 4) + integer(line.nelion, 4) + fixed(line.gammar, 6, 2) + fixed(line.gammas, 6, 2) +
         fixed(line.gammaw, 6, 2) + text(line.ref, 4) + integer(line.nblo, 2) + integer(line.nbup, 2) +
         integer(line.iso1, 3) + fixed(line.x1, 7, 3) + integer(line.iso2, 3) + fixed(line.x2, 7, 3) +
         text(line.other1, 10) + text(line.other2, 10) + fixed(line.alpha, 6, 3);
}

// The observed wavelength goes in and found.wl is left out, as are the labels, nblo to x2 and the
// two other fields, which replayed() later takes from its carried line.
JournalLine journalled(float wlobs, float wltol, float ew, const DeckLine& found) {
  JournalLine line;
  line.wlobs = wlobs;
  line.wltol = wltol;
  line.ew = ew;
  line.gflog = found.gflog;
  line.ref = found.ref;
  line.xj = found.xj;
  line.e = found.e;
  line.xjp = found.xjp;
  line.ep = found.ep;
  line.code = found.code;
  line.nelion = found.nelion;
  line.gammar = found.gammar;
  line.gammas = found.gammas;
  line.gammaw = found.gammaw;
  line.alpha = found.alpha;
  return line;
}

std::vector<std::string> journal_fragment(float wlobs, float wltol, float ew) {
  return {"LINE", blank_then(fixed(wlobs, 10, 4)), blank_then(fixed(wltol, 10, 4)), blank_then(fixed(ew, 10, 4))};
}

// The opening four records come from journal_fragment(), so a failed search and a full entry
// cannot differ there. The twelve added here keep a fixed order, and ref and alpha stand without
// the leading blank.
std::vector<std::string> journal_entry(const JournalLine& line) {
  std::vector<std::string> records = journal_fragment(line.wlobs, line.wltol, line.ew);
  records.push_back(blank_then(fixed(line.gflog, 10, 4)));
  records.push_back(text(line.ref, 4));
  records.push_back(blank_then(fixed(line.xj, 10, 4)));
  records.push_back(blank_then(fixed(line.e, 12, 3)));
  records.push_back(blank_then(fixed(line.xjp, 10, 4)));
  records.push_back(blank_then(fixed(line.ep, 12, 3)));
  records.push_back(blank_then(fixed(line.code, 10, 4)));
  records.push_back(blank_then(integer(line.nelion, 5)));
  records.push_back(blank_then(fixed(line.gammar, 10, 4)));
  records.push_back(blank_then(fixed(line.gammas, 10, 4)));
  records.push_back(blank_then(fixed(line.gammaw, 10, 4)));
  records.push_back(fixed(line.alpha, 6, 3));
  return records;
}

// The widths and decimals here must match those in journal_entry(), since it is that rounding a
// replay sees. With a wlobs of 438.35 and a found wl of 438.3545, the replayed deck shows
// 438.3500.
DeckLine replayed(const JournalLine& line, const DeckLine& carried) {
  DeckLine deck = carried;
  auto back4 = [](float value) { return reread(fixed(value, 10, 4)); };
  auto back3 = [](float value) { return reread(fixed(value, 12, 3)); };
  deck.wl = back4(line.wlobs);
  deck.gflog = back4(line.gflog);
  deck.xj = back4(line.xj);
  deck.e = back3(line.e);
  deck.xjp = back4(line.xjp);
  deck.ep = back3(line.ep);
  deck.code = back4(line.code);
  deck.nelion = line.nelion;
  deck.gammar = back4(line.gammar);
  deck.gammas = back4(line.gammas);
  deck.gammaw = back4(line.gammaw);
  deck.ref = text(line.ref, 4);
  deck.alpha = reread(fixed(line.alpha, 6, 3));
  return deck;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& records) {
  to.insert(to.end(), records.begin(), records.end());
}

}  // namespace e2e
