/*
 * Writes a deck as a text table: header comments, the star, then the sections and measured rows in
 * deck order, and a closing remark on the model. write_deck_table walks the sections once while a
 * single cursor moves forward through the lines, so the lines must be grouped by section in that
 * same order. Wavelength, width and code are copied as the line's own texts; the tolerance is
 * computed by tolerance_text.
 */
#include "tools/deck_reading/deck_table.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "deck/line_search.h"

namespace ewdeck::tools {

namespace {

// Right-aligns each text in ten columns with a space between: "5.3" gets seven spaces in front,
// while a longer text is kept whole and shifts the rest of its row.
void write_row(const DeckLine& line, std::ostream& out) {
  std::string row;
  for (const std::string& text : {line.wlobs_text, tolerance_text(line), line.ew_text, line.code_text}) {
    if (!row.empty()) row += ' ';
    if (text.size() < 10) row.append(10 - text.size(), ' ');
    row += text;
  }
  out << row << '\n';
}

}  // namespace

std::string tolerance_text(const DeckLine& line) {
  // The difference and its absolute value as the session's test takes them.
  const float distance = std::fabs(line.WL - line.WLOBS);
  char text[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same float, so
  // distance must stay a float here.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, distance, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

void write_deck_table(const DeckContents& deck, std::ostream& out) {
  out << "# The deck " << deck.path << " as a table of measured lines for ewdeck build.\n"
      << "# Each row: the measured wavelength, the smallest tolerance that takes the\n"
      << "# deck's record again, the equivalent width and the code, as the deck holds them.\n";
  if (deck.lines.empty()) {
    // Any name builds this deck again: only a line's header shows it.
    out << "# The deck has no line, and only a line's header holds the star's name: fill it in.\nstar NAME\n";
  } else {
    out << "star " << deck.lines.front().star << '\n';
  }
  std::size_t next_line = 0;
  // Writes the rows of one section and leaves the cursor on the first line of another. A line
  // belonging to a section already passed would hold the cursor there, and neither it nor the rows
  // after it would be written.
  const auto rows_of = [&](std::size_t section) {
    while (next_line < deck.lines.size() && deck.lines[next_line].section == section) {
      write_row(deck.lines[next_line], out);
      ++next_line;
    }
  };
  // Lines that belong to no section have to go first, or they would block the cursor.
  rows_of(no_section);
  for (std::size_t i = 0; i < deck.sections.size(); ++i) {
    const DeckSection& section = deck.sections[i];
    switch (section.kind) {
      case DeckSectionKind::vtur:
        if (section.values.empty()) {
          out << "# record " << section.record
              << ": a VTUR section with no velocities, which a table cannot hold\nvtur\n";
        } else {
          out << "vtur";
          for (const std::string& v : section.values) out << ' ' << v;
          out << '\n';
        }
        break;
      case DeckSectionKind::prof:
        out << "prof\n";
        break;
      case DeckSectionKind::aver:
        if (section.replayed) {
          out << "# record " << section.record
              << ": AVER as a replay copies it, in 4 columns; a build writes the 80-column card\n";
        }
        out << "aver\n";
        break;
      case DeckSectionKind::curv:
        out << "curv";
        for (const std::string& v : section.values) out << ' ' << v;
        out << '\n';
        break;
    }
    rows_of(i);
  }
  if (deck.has_model) {
    out << "# model FILE   (the deck holds its model's records after END: name the file they came from)\n";
  } else {
    out << "# no model: the deck ends with END and STOP\n";
  }
}

}  // namespace ewdeck::tools
