// The deck reader and its checks on the sample session's deck and on that
// deck mutated in each way the reader must notice: every error and warning
// has a row, and the deck as the session wrote it has no diagnostic at all.
#include "tools/deck_reading/deck_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "textio/output_editing.h"
#include "tools/deck_reading/deck_warnings.h"
#include "tools/deck_reading/line_values.h"

namespace ewdeck::tools {
namespace {

using Records = std::vector<std::string>;

// The lines come without their newlines, so a string's length is the record's column count. A file
// that can't be opened gives an empty vector, not an error, which the count of 47 in the first
// test catches.
Records sample_deck() {
  std::ifstream in(std::string(EWDECK_SOURCE_DIR) + "/examples/expected-deck.txt");
  Records records;
  for (std::string line; std::getline(in, line);) records.push_back(line);
  return records;
}

// Runs the two stages in the order they need: the warnings are worked out from the contents the
// reader returns and are added to that same deck. The tests therefore find errors and warnings
// together in deck.notes.
DeckContents checked(const Records& records) {
  DeckContents deck = read_deck_records(records, "d");
  add_deck_warnings(deck);
  return deck;
}

// Pads with blanks to the 80 columns of a card; a text longer than that would be cut to 80.
std::string card(std::string text) {
  text.resize(80, ' ');
  return text;
}

// The sample's records, by number from 1 (as the diagnostics count them).
constexpr std::size_t vtur_values = 2;
// A line block is three records: a header, record A and record B. The first block is records 3 to
// 5 and the second 6 to 8, so the AVER card is 9, and the third block, 10 to 12, ends just before
// END at 13. A change to the sample deck must be carried into these numbers.
constexpr std::size_t first_header = 3;
constexpr std::size_t first_a = 4;
constexpr std::size_t first_b = 5;
constexpr std::size_t second_header = 6;
constexpr std::size_t aver_card = 9;
constexpr std::size_t third_header = 10;
constexpr std::size_t end_card = 13;
constexpr std::size_t first_model = 14;

// Takes a record number counted from 1. A number of 0 wraps to the largest size_t, so the checked
// at() throws for it as for one past the end.
std::string& at(Records& r, std::size_t number) { return r.at(number - 1); }
// The new record takes the number before, and the record that had it and those after it move down
// by one.
void insert(Records& r, std::size_t before, std::string record) {
  r.insert(r.begin() + static_cast<std::ptrdiff_t>(before - 1), std::move(record));
}
// Later records move up by one, so erasing the same number twice removes two neighbours: erasing
// first_a twice takes out record A and then record B.
void erase(Records& r, std::size_t number) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(number - 1)); }

TEST(DeckReader, TheSessionsDeckHasNoDiagnosticAndEveryLine) {
  const Records records = sample_deck();
  ASSERT_EQ(records.size(), 47u);
  const DeckContents deck = checked(records);
  // The message is streamed only when the expectation fails, so front() isn't called on an empty
  // vector.
  EXPECT_TRUE(deck.notes.empty()) << deck.notes.front().message;
  ASSERT_EQ(deck.lines.size(), 3u);
  EXPECT_TRUE(deck.ended);
  EXPECT_TRUE(deck.has_model);
  // Each line's values are those its records hold, decoded again here field by field.
  for (const DeckLine& line : deck.lines) {
    // line.record is the header's number from 1, so record - 1 is the header's index and record
    // itself is the index of record A behind it.
    const std::string& header = records.at(line.record - 1);
    const std::string& a = records.at(line.record);
    // Exact equality is meant: the same decimal characters must give the same float, with no
    // tolerance for a reader that rounds differently.
    EXPECT_EQ(line.EW, std::stof(header.substr(4, 10)));
    EXPECT_EQ(line.WLOBS, std::stof(header.substr(14, 10)));
    EXPECT_EQ(line.WL, std::stof(a.substr(0, 10)));
    EXPECT_EQ(line.CODE, std::stof(a.substr(51, 9)));
    EXPECT_EQ(line.star, "HD 140283 (sample)");
  }
  EXPECT_EQ(deck.lines[2].section, 1u);  // under the AVER card
}

// One row of the table: a change to a fresh copy of the sample, and the note it must bring.
// Severity, record and first column must match exactly, while words need only occur somewhere in
// the message.
struct Mutation {
  std::string name;
  std::function<void(Records&)> mutate;
  Severity severity;
  std::uint64_t record;
  std::size_t first_column;  // 0: the record as a whole
  std::string words;         // a part of the message
};

TEST(DeckReader, EveryFaultAndSuspicionHasItsDiagnostic) {
  // Offsets given to replace() count from 0 and first_column counts from 1, so asterisks written
  // at offset 10 are expected at column 11. Record numbers are those of the deck after the
  // mutation: a record appended to the 47 is number 48.
  const Mutation mutations[] = {
      {"a letter in a number", [](Records& r) { at(r, first_a)[9] = 'x'; }, Severity::error, first_a, 1,
       "WL '  438.354x'"},
      {"a field shifted", [](Records& r) { at(r, first_header).replace(4, 10, "  45.20   "); }, Severity::error,
       first_header, 5, "the field is shifted"},
      {"a field overflowed", [](Records& r) { at(r, first_b).replace(10, 4, "****"); }, Severity::error, first_b, 11,
       "NELION '****'"},
      {"a record too long", [](Records& r) { at(r, first_a) += "  "; }, Severity::error, first_a, 81,
       "2 characters after the record's last field"},
      {"a record too short", [](Records& r) { at(r, first_b).resize(80); }, Severity::error, first_b, 0,
       "the record has 80 columns; a session writes 86"},
      {"record B's wavelength not record A's", [](Records& r) { at(r, first_b).replace(0, 10, "  438.3546"); },
       Severity::error, first_b, 1, "is not record A's"},
      {"an index that is not the code's", [](Records& r) { at(r, first_b).replace(10, 4, " 152"); }, Severity::error,
       first_b, 11, "NELION 152 is not the index of code 26.00"},
      {"a block cut short after its header", [](Records& r) { erase(r, first_a), erase(r, first_a); }, Severity::error,
       first_header, 0, "cut short after its header"},
      {"a block cut short after record A", [](Records& r) { erase(r, first_b); }, Severity::error, first_header, 0,
       "cut short after its record A"},
      {"the header of a line not found, then END",
       [](Records& r) {
         // Keeps records 1 to 10, so the third header is the last one left and END follows it
         // directly, with no record A or B.
         r.resize(third_header);
         r.push_back(card("END"));
         r.push_back(card("STOP"));
       },
       Severity::error, third_header, 0, "a line the session's search did not find"},
      {"a card of unknown kind", [](Records& r) { insert(r, aver_card, card("HELLO")); }, Severity::error, aver_card, 0,
       "no kind a session writes"},
      {"a card with more than its keyword", [](Records& r) { at(r, aver_card).replace(10, 3, "abc"); }, Severity::error,
       aver_card, 11, "after its keyword"},
      {"a card of 4 columns where a session writes 80", [](Records& r) { at(r, 1) = "VTUR"; }, Severity::error, 1, 0,
       "the card VTUR has 4 columns"},
      {"an END card cut to its keyword", [](Records& r) { at(r, end_card) = "END"; }, Severity::error, end_card, 0,
       "the card END has 3 columns"},
      {"too many velocities", [](Records& r) { at(r, vtur_values) = "    4 1.00 2.00 3.00 4.00"; }, Severity::error,
       vtur_values, 1, "a session takes 0 to 3 velocities"},
      {"a velocity record without its card's count", [](Records& r) { at(r, vtur_values) = "    3 1.00 2.00"; },
       Severity::error, vtur_values, 0, "the record has 15 columns; a session writes 20"},
      {"an empty deck", [](Records& r) { r.clear(); }, Severity::error, 1, 0, "the deck is empty"},
      {"no END: the deck cut", [](Records& r) { r.resize(end_card - 1); }, Severity::error, end_card - 1, 0,
       "with no END"},
      {"a model without its trailer", [](Records& r) { r.resize(r.size() - 1); }, Severity::error, 46, 0,
       "is not followed by the trailer"},
      {"a line after the trailer", [](Records& r) { r.push_back("more"); }, Severity::error, 48, 0,
       "1 record after the deck's last card"},
      {"a line after STOP without a model",
       [](Records& r) {
         // END stays as record 13, the first STOP becomes 14 and the second 15, which is the
         // end_card + 2 expected below.
         r.resize(end_card);
         r.push_back(card("STOP"));
         r.push_back(card("STOP"));
       },
       Severity::error, end_card + 2, 0, "after the deck's last card"},
      {"a model record of BEGIN", [](Records& r) { at(r, first_model) = card("BEGIN ITERATION"); }, Severity::error,
       first_model, 1, "starts with BEGIN"},
      {"a model record shorter than 80", [](Records& r) { at(r, first_model).resize(40); }, Severity::error,
       first_model, 0, "a model record of 40 columns"},
      {"the same block twice",
       [](Records& r) {
         // Copies records 3 to 5 to places 9 to 11 and pushes the AVER card to 12. The sources lie
         // before the insertion point, so they keep their numbers during the loop, and insert
         // takes its record by value, so the copy is made before the vector moves its elements.
         for (std::size_t i = 0; i < 3; ++i) insert(r, aver_card + i, at(r, first_header + i));
       },
       Severity::warning, aver_card, 0, "the same line block as record 3"},
      {"two widths for one wavelength and code",
       [](Records& r) {
         for (std::size_t i = 0; i < 3; ++i) insert(r, aver_card + i, at(r, first_header + i));
         // Changes only the copy's width, so wavelength and code still match the block at record 3
         // and the pair is a second width, not a repeated block.
         at(r, aver_card).replace(4, 10, "     47.50");
       },
       Severity::warning, aver_card, 0, "with a second equivalent width, 47.50, after 45.20 at record 3"},
      {"the same record for another measured wavelength",
       [](Records& r) {
         for (std::size_t i = 0; i < 3; ++i) insert(r, aver_card + i, at(r, first_header + i));
         at(r, aver_card).replace(14, 10, "  438.3560");
       },
       Severity::warning, aver_card, 0, "again, as at record 3"},
      {"a width of zero", [](Records& r) { at(r, second_header).replace(4, 10, "      0.00"); }, Severity::warning,
       second_header, 0, "an equivalent width of zero"},
      {"a negative width", [](Records& r) { at(r, second_header).replace(4, 10, "     -1.00"); }, Severity::warning,
       second_header, 0, "a negative equivalent width, -1.00"},
      {"no model",
       [](Records& r) {
         r.resize(end_card);
         r.push_back(card("STOP"));
       },
       Severity::warning, end_card, 0, "a deck with no model"},
  };
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.name);
    // Each row starts from the unchanged sample, so no mutation reaches the next row.
    Records records = sample_deck();
    m.mutate(records);
    const DeckContents deck = checked(records);
    bool found = false;
    for (const DeckNote& note : deck.notes) {
      // One matching note is enough. A fault may bring further notes, and these don't fail an
      // error row.
      if (note.severity == m.severity && note.record == m.record && note.first_column == m.first_column &&
          note.message.find(m.words) != std::string::npos) {
        found = true;
      }
      // A suspicion is never also taken for a fault.
      if (m.severity == Severity::warning) {
        EXPECT_EQ(note.severity, Severity::warning) << note.message;
      }
    }
    // The lambda is called only on failure and lists every note, so a changed wording or record
    // number can be read from the test's output.
    EXPECT_TRUE(found) << [&] {
      std::string all;
      for (const DeckNote& note : deck.notes) all += std::to_string(note.record) + ": " + note.message + '\n';
      return all;
    }();
    // Checks both directions: an error row must set has_errors(), and a warning row must leave it
    // false.
    EXPECT_EQ(deck.has_errors(), m.severity == Severity::error);
  }
}

// A deck of one species whose lines have the given equivalent widths at one
// wavelength's worth of distinct records.
DeckContents species_of_widths(const std::vector<float>& widths) {
  Records records = sample_deck();
  // Only the two velocity records are kept; the line blocks are built below.
  Records deck(records.begin(), records.begin() + 2);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The header goes through the deck's own layout, so its columns follow that layout. The string
    // of 56 blanks is a temporary that lives to the end of this declaration, so the view of it is
    // valid throughout the call.
    textio::EditedStatement header = textio::edit_statement(
        deck::line_header,
        std::vector<textio::OutValue>{std::string_view("LINE"), widths[i], 438.355f + static_cast<float>(i),
                                      std::string_view(std::string(56, ' '))});
    deck.push_back(header.records.front().chars);
    std::string a = at(records, first_a);
    std::string b = at(records, first_b);
    char wl[16];
    // Ten characters replace ten, so the later columns stay in place. Records A and B must get the
    // same text, or the reader reports an error, and the step of 1 per line keeps the blocks from
    // being taken for repeats of one line.
    std::snprintf(wl, sizeof wl, "%10.4f", 438.3545 + static_cast<double>(i));
    a.replace(0, 10, wl);
    b.replace(0, 10, wl);
    deck.push_back(a);
    deck.push_back(b);
  }
  // The deck has no model and so brings that warning too, which is why far_lines selects notes by
  // their words.
  deck.push_back(card("END"));
  deck.push_back(card("STOP"));
  return checked(deck);
}

// Gives the header record numbers of the lines judged too far off. The phrase must stay in step
// with the warning's message; after a change of wording the cases that expect no line would still
// pass, and only those that expect one would fail.
std::vector<std::uint64_t> far_lines(const DeckContents& deck) {
  std::vector<std::uint64_t> found;
  for (const DeckNote& note : deck.notes) {
    if (note.message.find("decades from the median") != std::string::npos) found.push_back(note.record);
  }
  return found;
}

TEST(DeckWarnings, FarFromItsSpeciesIsTheLargerOfADecadeAndFiveRobustDeviations) {
  // Four widths alike and a fifth: the deviation is nearly zero, so a decade decides.
  const float base = 40.0f;
  const float nine_tenths_decade = base * std::pow(10.0f, 0.9f);
  const float eleven_tenths_decade = base * std::pow(10.0f, 1.1f);
  EXPECT_TRUE(far_lines(species_of_widths({base, base, base, base, nine_tenths_decade})).empty());
  // The fifth block's header is record 15: two opening records, then four blocks of three. The
  // width is about 504 here against about 318 in the case before, on either side of the 400 that
  // is a decade above 40.
  EXPECT_EQ(far_lines(species_of_widths({base, base, base, base, eleven_tenths_decade})),
            (std::vector<std::uint64_t>{3 + 4 * 3}));
  // Fewer lines than the spread needs: never judged.
  EXPECT_TRUE(far_lines(species_of_widths({base, base, base, base * 1000})).empty());
  // A wide spread: five scaled deviations, not one decade, decide. Widths at
  // 0, 0, +-0.4, +-0.8 decades and one more have a median of 0 and a median
  // deviation of 0.4; 5 * 1.4826 * 0.4 is 2.97 decades.
  const auto decades = [&](float d) { return base * std::pow(10.0f, d); };
  // The seventh line is 2.5 decades out, beyond one decade but within 2.97, so it must pass; at
  // 3.5 in the next case it must be reported.
  EXPECT_TRUE(far_lines(species_of_widths(
                            {decades(-0.8f), decades(-0.4f), base, base, decades(0.4f), decades(0.8f), decades(2.5f)}))
                  .empty());
  EXPECT_EQ(far_lines(species_of_widths(
                          {decades(-0.8f), decades(-0.4f), base, base, decades(0.4f), decades(0.8f), decades(3.5f)}))
                .size(),
            1u);
}

TEST(LineValues, SpeciesNamesAndOrder) {
  EXPECT_EQ(species_name(26.00f), "Fe I");
  EXPECT_EQ(species_name(26.01f), "Fe II");
  EXPECT_EQ(species_name(56.01f), "Ba II");
  EXPECT_EQ(species_name(1.00f), "H I");
  EXPECT_EQ(species_name(-1.0f), "code -1.00");
  // Iron comes first in both its stages, even before hydrogen with its lower code; the other
  // species follow by rising code.
  EXPECT_TRUE(species_before(26.00f, 1.00f));
  EXPECT_TRUE(species_before(26.01f, 12.00f));
  EXPECT_TRUE(species_before(26.00f, 26.01f));
  EXPECT_TRUE(species_before(12.00f, 22.00f));
  EXPECT_FALSE(species_before(22.00f, 12.00f));
}

TEST(LineValues, ExcitationPotentialIsTheLowerLevelsInElectronvolts) {
  DeckLine line;
  // The upper level is put in E first and in EP after the swap. Both must give the same result,
  // about 1.485 eV, so the lower value counts and not the field it stands in.
  line.E = 34782.422f;
  line.EP = 11976.239f;
  EXPECT_DOUBLE_EQ(lower_excitation_ev(line), static_cast<double>(11976.239f) / 8065.543937);
  std::swap(line.E, line.EP);
  EXPECT_DOUBLE_EQ(lower_excitation_ev(line), static_cast<double>(11976.239f) / 8065.543937);
  line.EW = 45.2f;
  line.WL = 438.3545f;
  // The width is scaled by a thousandth before the division, so the result is about -3.987. The
  // tolerance is needed because the fields are floats and the expected value is worked out from
  // double literals.
  EXPECT_NEAR(*reduced_width(line), std::log10(45.2e-3 / 438.3545), 1e-6);
  line.EW = 0;
  // A width of zero has no logarithm, so the result is empty and must be tested before it is
  // dereferenced.
  EXPECT_FALSE(reduced_width(line));
}

}  // namespace
}  // namespace ewdeck::tools
