// What a person at a terminal is told when the line list holds a measured
// line and when it does not, and that answers from a file or a pipe are told
// nothing.
#include "deck/line_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "deck/deck_records.h"
#include "deck/run_state.h"
#include "support/line_list_record.h"
#include "textio/input_editing.h"
#include "textio/units.h"

namespace ewdeck::deck {
namespace {

// Everything written to a pipe so far.
std::string drain(int fd) {
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

struct Console {
  Console() {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    EXPECT_EQ(::grantpt(terminal), 0);
    EXPECT_EQ(::unlockpt(terminal), 0);
    answers = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    EXPECT_GE(answers, 0);
    EXPECT_EQ(::pipe2(shown, O_NONBLOCK), 0);
  }
  ~Console() {
    ::close(answers);
    ::close(terminal);
    ::close(shown[0]);
    ::close(shown[1]);
  }
  int terminal = -1;
  int answers = -1;
  int shown[2] = {-1, -1};
};

TEST(LineFound, SaidAtATerminalInFixedColumns) {
  struct Case {
    std::int32_t ILINE;
    float WL;
    float CODE;
    float GFLOG;
    float WLOBS;
    std::string said;
  };
  const Case cases[] = {
      {17673, 450.2136F, 26.0F, -0.015F, 450.214F,
       "   found record    17673:  450.2136 nm, code  26.00, log gf  -0.015,    0.0004 from   450.2140\n"},
      // The record above the measured line: the distance has no sign.
      {1, 500.25F, 26.01F, 1.234F, 500.125F,
       "   found record        1:  500.2500 nm, code  26.01, log gf   1.234,    0.1250 from   500.1250\n"},
      // 56.01 is held as 56.0099983: rounded, not cut, to two decimals; the
      // wavelength is held as 12345.6787109375.
      {max_records_per_search, 12345.6789F, 56.01F, -10.5F, 12345.6789F,
       "   found record 50000000:12345.6787 nm, code  56.01, log gf -10.500,    0.0000 from 12345.6787\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Console console;
    textio::Units units(console.answers, console.shown[1]);
    RunState s;
    s.ILINE = c.ILINE;
    s.WL = c.WL;
    s.CODE = c.CODE;
    s.GFLOG = c.GFLOG;
    s.WLOBS = c.WLOBS;

    say_line_found(units, s);

    EXPECT_EQ(drain(console.shown[0]), c.said);
  }
}

TEST(LineNotFound, SaidAtATerminalWithTheCodeInItsFieldsDecimals) {
  struct Case {
    float CODE1;
    float WLTOL;
    float WLOBS;
    std::int32_t ILINE;
    std::string said;
  };
  const Case cases[] = {
      {26.01F, 0.001F, 516.9F, 7, "   no record of code 26.01 within 0.001 of 516.9: line data ends here\n"},
      {26.0F, 1e-5F, 438.3545F, 1, "   no record of code 26.00 within 1e-05 of 438.3545: line data ends here\n"},
      {22.0F, -0.01F, 0.1F, 3, "   no record of code 22.00 within -0.01 of 0.1: line data ends here\n"},
      // The value held is edited: 56.0099983 rounds up (a cut would give
      // 56.00). A code with more decimals than the field's two is shown as
      // typed, never as another code (26.00, -0.00).
      {56.01F, 0.01F, 500.0F, 2, "   no record of code 56.01 within 0.01 of 500: line data ends here\n"},
      {26.001F, 0.01F, 500.0F, 2, "   no record of code 26.001 within 0.01 of 500: line data ends here\n"},
      {-0.005F, 0.01F, 500.0F, 2, "   no record of code -0.005 within 0.01 of 500: line data ends here\n"},
      // A code no field could hold is still shown, in full.
      {1e20F, 0.01F, 500.0F, 2,
       "   no record of code 100000002004087734272.00 within 0.01 of 500: line data ends here\n"},
      // Past the cap the search gave up: the list may hold it further on.
      {26.01F, 0.01F, 492.39F, max_records_per_search + 1,
       "   no record of code 26.01 within 0.01 of 492.39 in the first 50000000 records: line data ends here\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Console console;
    textio::Units units(console.answers, console.shown[1]);
    RunState s;
    s.CODE1 = c.CODE1;
    s.WLTOL = c.WLTOL;
    s.WLOBS = c.WLOBS;
    s.ILINE = c.ILINE;

    say_line_not_found(units, s);

    EXPECT_EQ(drain(console.shown[0]), c.said);
  }
}

TEST(LineNotices, NothingWhenTheAnswersComeFromAFileOrAPipe) {
  int answers[2];
  int shown[2];
  ASSERT_EQ(::pipe(answers), 0);
  ASSERT_EQ(::pipe2(shown, O_NONBLOCK), 0);
  {
    textio::Units units(answers[0], shown[1]);
    RunState s;
    s.CODE1 = 26.01F;
    s.ILINE = 1;
    s.WL = s.WLOBS = 500.0F;
    s.CODE = 26.01F;
    say_line_not_found(units, s);
    say_line_found(units, s);
  }
  EXPECT_EQ(drain(shown[0]), "");
  for (const int fd : {answers[0], answers[1], shown[0], shown[1]}) ::close(fd);
}

// A lookup that gives a line entry one record, as a build does: decoded into
// the variables, and with the records the entry writes after it edited
// beforehand or left to the entry.
class OneRecord final : public LineLookup {
 public:
  // `WLOBS` and `WLTOL`: the values the line's first journal records are
  // edited beforehand for (the answers may give others).
  OneRecord(std::string record, bool edited_before, float WLOBS = 0.0F, float WLTOL = 0.0F)
      : record_(std::move(record)) {
    if (!edited_before) return;
    start_ = edit_line_start(WLOBS, WLTOL);
    EXPECT_TRUE(start_.has_value());
    RunState scratch;
    const RecordTargets targets(scratch);
    EXPECT_TRUE(textio::decode_record(record_, line_list_record, targets.targets())) << record_;
    edited_ = edit_found_line(scratch);
    EXPECT_TRUE(edited_.has_value());
  }
  SearchOutcome search(textio::Units&, RunState& s, const RecordTargets& line_list) override {
    s.ILINE = 1;
    EXPECT_TRUE(textio::decode_record(record_, line_list_record, line_list.targets())) << record_;
    return SearchOutcome::found;
  }
  const EditedLineRecords* edited_after_search() const override { return edited_ ? &*edited_ : nullptr; }
  const EditedLineStart* edited_before_search() const override { return start_ ? &*start_ : nullptr; }

 private:
  std::string record_;
  std::optional<EditedLineRecords> edited_;
  std::optional<EditedLineStart> start_;
};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The deck and journal one line entry writes for `record`, after another
// line's entry (so that the journal is not cut at its start only).
std::pair<std::string, std::string> entry_files(const std::filesystem::path& dir, const std::string& record,
                                                bool edited_before) {
  const std::string deck = (dir / "fort.1").string();
  const std::string journal = (dir / "inplines.dat").string();
  {
    const int quiet = ::open("/dev/null", O_RDWR);
    textio::Units units(quiet, quiet);
    textio::OpenRequest deck_request{};
    deck_request.number = deck_unit;
    deck_request.name = deck;
    deck_request.buffered_writes = true;
    units.open_unit(deck_request);
    textio::OpenRequest journal_request{};
    journal_request.number = journal_unit;
    journal_request.name = journal;
    journal_request.buffered_writes = true;
    units.open_unit(journal_request);
    units.script_console({"500.25", "0.5", "12.5", "26.01", "501.5", "1", "7.25", "26"});
    auto s = std::make_unique<RunState>();
    s->STAR.assign("Sun");
    const RecordTargets targets(*s);
    // The first line's records edited for the values its answers give; the
    // second's for other values than its answers give, which the entry then edits itself.
    OneRecord first(test_support::line_list_record(test_support::every_field_set()), edited_before, 500.25F, 0.5F);
    EXPECT_EQ(enter_line(units, *s, targets, first), SearchOutcome::found);
    OneRecord lookup(record, edited_before, 501.5F, 1.5F);
    EXPECT_EQ(enter_line(units, *s, targets, lookup), SearchOutcome::found);
    units.close_unit(deck_unit);
    units.close_unit(journal_unit);
    ::close(quiet);
  }
  std::pair<std::string, std::string> files{file_text(deck), file_text(journal)};
  std::filesystem::remove(deck);
  std::filesystem::remove(journal);
  return files;
}

// The records a build edits once for every star that takes a record (and
// those before the search, for every star that has the row) are the bytes
// the line entry's own writes give, over many records: fields of every
// sign and size (up to the asterisks of a field too narrow), blank texts,
// zeros.
TEST(FoundLineRecords, EditedBeforehandAsTheLineEntryWritesThem) {
  std::vector<test_support::LineListEntry> entries;
  entries.push_back(test_support::every_field_set());
  entries.push_back({});
  std::mt19937 random(20261221);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto whole = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const char* const texts[] = {"", "3d7.4s a5F", "K88", "x", "          ", "LAB"};
  for (int i = 0; i < 150; ++i) {
    test_support::LineListEntry e;
    e.wl = uniform(0, 99999.9999);
    e.gflog = uniform(-99.999, 99.999);
    e.code = i % 3 == 0 ? whole(1, 99) + whole(0, 9) / 100.0 : uniform(0, 999.99);
    e.e = uniform(-99999.999, 999999.999);
    e.xj = uniform(0, 999.9);
    e.label = texts[whole(0, 5)];
    e.ep = uniform(-99999.999, 999999.999);
    e.xjp = uniform(0, 999.9);
    e.labelp = texts[whole(0, 5)];
    e.gammar = uniform(-99.99, 999.99);
    e.gammas = uniform(-99.99, 999.99);
    e.gammaw = uniform(-99.99, 999.99);
    e.ref = texts[whole(0, 5)];
    e.nblo = whole(-9, 99);
    e.nbup = whole(-9, 99);
    e.iso1 = whole(-99, 999);
    e.x1 = uniform(-9.999, 99.999);
    e.iso2 = whole(-99, 999);
    e.x2 = uniform(-9.999, 99.999);
    e.other1 = texts[whole(0, 5)];
    e.other2 = texts[whole(0, 5)];
    e.lande = whole(-9999, 99999);
    e.landeg = whole(-9999, 99999);
    e.isoshift = whole(-99999, 999999);
    e.alpha = uniform(-9.999, 99.999);
    entries.push_back(e);
  }
  std::vector<std::string> records;
  for (const test_support::LineListEntry& entry : entries) records.push_back(test_support::line_list_record(entry));
  // Values too wide for the deck's and the journal's fields, written with an
  // exponent: the wavelength, log gf, the code (and so NELION), the lower energy.
  const std::string usual = test_support::line_list_record(test_support::every_field_set());
  records.push_back(test_support::planted(usual, 1, "  1.0E+09  "));
  records.push_back(test_support::planted(usual, 12, "-1.E+05"));
  records.push_back(test_support::planted(usual, 19, "1.E+07"));
  records.push_back(test_support::planted(usual, 25, "    -1.0E+15"));
  std::string pattern = (std::filesystem::temp_directory_path() / "ewdeck-line-entry-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  std::size_t asterisks = 0;
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    const auto [deck, journal] = entry_files(dir, record, false);
    if (deck.find('*') != std::string::npos) ++asterisks;
    EXPECT_EQ(entry_files(dir, record, true), std::make_pair(deck, journal));
  }
  std::filesystem::remove_all(dir);
  // Some fields did overflow: the asterisks are held to the entry's too.
  EXPECT_NE(asterisks, 0U);
}

}  // namespace
}  // namespace ewdeck::deck
