// Looking measured lines up in the line list: which record matches, the
// species index it gets, and how much of each record is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "e2e/support/console.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

// Runs whole sessions against small line lists and compares the deck they leave, record by record,
// with one put together from the same entries. Each test writes the list first, turns its measured
// lines into console answers with entering(), runs the session, and only then reads the deck. The
// expected species index is written out as a number, so the rule that derives it from the code is
// tested and not repeated.
const std::string kStar = "Arcturus";

// -0.5 and 0.125 are exact in binary, so they stay the same whether held in single or double
// precision.
LineListEntry simple(double wl, double code) {
  LineListEntry e;
  e.wl = wl;
  e.code = code;
  e.gflog = -0.5;
  e.ref = "TST";
  e.alpha = 0.125;
  return e;
}

// Kept as text because the spelling typed at the prompt is part of the test: "0", "26" and "26.01"
// go in as they stand.
struct Measured {
  std::string wlobs, wltol, ew, code;
};

// PROF yes, then each measured line, then out through the stop question
// (or, when the last line is not found, through the model question).
std::string entering(const std::vector<Measured>& measured, bool last_found = true) {
  // The answers must fit the path the session takes. After a found line come the closing
  // questions; after a missed one the model file is asked for at once. So only the last line may
  // be a miss: an earlier one would shift every answer behind it.
  std::string answers = script({kStar, "0", "1"});
  for (const auto& m : measured) answers += script({"1", m.wlobs, m.wltol, m.ew, m.code});
  answers += last_found ? script({"0", "0", "0", "0", "1"}) : script({"model.dat"});
  return answers;
}

// For codes from 1.00 up the index is 6 * (Z - 1) + ion + 1, with Z the whole part and ion the two
// decimals: 26.02 gives 6 * 25 + 2 + 1 = 153. The last two rows pin codes that are no element:
// 0.00 gives -5, and -26.01 gives 6 * -27 + 1 = -161, its decimals adding nothing.
TEST(LineSearch, SpeciesIndexFromTheCode) {
  struct Case {
    double code;
    int nelion;
  };
  const Case cases[] = {{1.00, 1},    {2.01, 8},    {8.01, 44},   {14.01, 80}, {26.00, 151},
                        {26.02, 153}, {56.01, 332}, {92.02, 549}, {0.00, -5},  {-26.01, -161}};
  Session s;
  std::vector<LineListEntry> list;
  std::vector<Measured> measured;
  // Records stand 10 apart and the tolerance is 0.001, so each measured line can reach no record
  // but its own.
  double wl = 300.0;
  for (const auto& c : cases) {
    list.push_back(simple(wl, c.code));
    char code[32];
    std::snprintf(code, sizeof code, "%.2f", c.code);
    measured.push_back({std::to_string(wl), "0.001", "10", code});
    wl += 10.0;
  }
  s.line_list(list);

  const RunResult result = s.run(entering(measured));

  ASSERT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> deck{card80("PROF")};
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeckLine found = matched(list[i], cases[i].nelion);
    append(deck, {line_header(10.0f, static_cast<float>(list[i].wl), kStar), record_a(found), record_b(found)});
  }
  append(deck, {card80("END"), card80("STOP")});
  EXPECT_EQ(s.deck(), lines(deck));
}

// In single precision 500.02 is stored as about 500.019989, which is 0.019989 from 500 and within
// 0.02; 400.01 is stored as about 400.010010, which is 0.010010 from 400 and outside 0.01.
TEST(LineSearch, ToleranceIsComparedInSinglePrecisionAndFirstMatchWins) {
  Session s;
  LineListEntry fe_at_500 = simple(500.0, 26.0);
  LineListEntry closer = simple(500.015, 26.0);
  closer.ref = "LATE";
  LineListEntry other_species = simple(500.02, 26.01);
  // The record of the other species lies exactly on the measured wavelength and comes before the
  // match, so a search that ignored the code would take it. The 400.0 record stands first, so the
  // second line meets it only if the search starts again from the top.
  s.line_list({simple(400.0, 26.0), other_species, fe_at_500, closer});
  s.put("model.dat", "");

  // 500.02 +- 0.02 reaches 500.0000 (the first Fe I record within reach,
  // though 500.015 is closer); 400.01 +- 0.01 misses 400.0000 by a hair.
  const RunResult result =
      s.run(entering({{"500.02", "0.02", "5", "26"}, {"400.01", "0.01", "5", "26"}}, /*last_found=*/false));

  ASSERT_EQ(result.exit_status, 0) << result.err;
  const DeckLine found = matched(fe_at_500, 151);
  // A missed line keeps its header but gets no records A and B. The empty model file adds nothing
  // between the closing cards.
  EXPECT_EQ(s.deck(),
            lines({card80("PROF"), line_header(5.0f, 500.02f, kStar), record_a(found), record_b(found),
                   line_header(5.0f, 400.01f, kStar), card80("END"), card80("MOLECULES ON"), card80("READ MOLECULES"),
                   card80("OPACITY ON HLINES"), card80("BEGIN"), card80("END"), card80("STOP")}));
}

// 612.3455 and 612.3456 are neighbouring single precision values, so zero tolerance must pass over
// the first record and still accept a difference of exactly zero.
TEST(LineSearch, ExactWavelengthWithZeroToleranceAndCodeWrittenOtherwise) {
  Session s;
  std::string record = line_list_record(simple(612.3456, 26.01));
  // Six characters replace six, so the fields behind CODE keep their columns.
  record.replace(18, 6, "26.010");  // CODE, columns 19-24, with a trailing zero
  s.put("fort.10", lines({line_list_record(simple(612.3455, 26.01)), record}));

  const RunResult result = s.run(entering({{"612.3456", "0", "1", "26.01"}}));

  ASSERT_EQ(result.exit_status, 0) << result.err;
  const DeckLine found = matched(simple(612.3456, 26.01), 152);
  EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(1.0f, 612.3456f, kStar), record_a(found), record_b(found),
                             card80("END"), card80("STOP")}));
}

TEST(LineSearch, AlphaComesFromColumns161To166Only) {
  struct Case {
    const char* name;
    std::string record;
    float alpha;
  };
  const std::string full = line_list_record(simple(700.0, 22.0));  // ALPHA 0.125
  // The short record must give zero rather than an error. In the last two cases the extra
  // characters start at column 167, where a read running past the field would pick them up.
  const Case cases[] = {
      {"166 columns", full, 0.125f},
      {"ends at column 160", full.substr(0, 160), 0.0f},
      {"170 columns", full + "9999", 0.125f},
      {"CR LF line end", full + "\r", 0.125f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.put("fort.10", c.record + "\n");

    const RunResult result = s.run(entering({{"700", "0.001", "2", "22"}}));

    ASSERT_EQ(result.exit_status, 0) << result.err;
    DeckLine found = matched(simple(700.0, 22.0), 127);
    // matched() starts from an entry whose alpha is 0.125; the case's own value replaces it.
    found.alpha = c.alpha;
    EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(2.0f, 700.0f, kStar), record_a(found), record_b(found),
                               card80("END"), card80("STOP")}));
  }
}

TEST(LineSearch, StarNameIsCutOrPaddedToFiftySixInTheHeader) {
  const std::string long_star(70, 'S');
  Session s;
  s.line_list({simple(700.0, 22.0)});

  const std::string answers = script({long_star, "0", "1", "1", "700", "0.001", "2", "22", "0", "0", "0", "0", "1"});
  const RunResult result = s.run(answers);

  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string deck = s.deck();
  const std::string header = "LINE      2.00  700.0000 " + std::string(56, 'S') + "\n";
  // The PROF card takes 80 characters and a line feed, so the header starts at offset 81. The line
  // feed at the end of the expected text shows that nothing follows the 56th letter.
  EXPECT_EQ(deck.substr(81, header.size()), header);
}

// A line list that is a pipe is read as it streams in; only the rewind after
// a match needs a file that can go back, and fails there as it always has.
TEST(LineSearch, LineListThatIsAPipe) {
  struct Case {
    const char* name;
    Measured line;
    bool found;
  };
  const Case cases[] = {{"found", {"700", "0.001", "2", "22"}, true},
                        {"not found", {"701", "0.001", "2", "22"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    const std::string fifo = s.path("lines.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    s.env["FORT10"] = fifo;
    s.put("model.dat", "");
    const std::string list = lines({line_list_record(simple(600.0, 22.0)), line_list_record(simple(700.0, 22.0))});
    // Opening a pipe for writing blocks until a reader opens it, and s.run() does not return
    // before the session ends, so the writer needs its own thread.
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const ssize_t written = ::write(fd, list.data(), list.size());
      (void)written;  // a short write shows up as a missing record below
      ::close(fd);
    });

    const RunResult result = s.run(entering({c.line}, c.found));
    // Joined before any check that could leave the loop body: the thread uses fifo and list by
    // reference, and destroying a thread not yet joined ends the program.
    writer.join();

    const DeckLine found = matched(simple(700.0, 22.0), 127);
    if (c.found) {
      EXPECT_EQ(result.exit_status, 20);
      // ESPIPE is what the system reports for a seek on a pipe.
      EXPECT_EQ(result.err, "ewdeck: " + std::string(std::strerror(ESPIPE)) +
                                "\newdeck: severe (20): REWIND error, unit 10, file " + fifo + "\n");
      // The matched line's records are already in the deck when the rewind fails; the closing
      // cards are not, and the remaining answers go unused.
      EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(2.0f, 700.0f, kStar), record_a(found), record_b(found)}));
    } else {
      // With no match the search runs to the end of the stream and needs no rewind, so the session
      // ends normally.
      expect_clean_end(result);
      EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(2.0f, 701.0f, kStar), card80("END"),
                                 card80("MOLECULES ON"), card80("READ MOLECULES"), card80("OPACITY ON HLINES"),
                                 card80("BEGIN"), card80("END"), card80("STOP")}));
    }
  }
}

}  // namespace
}  // namespace e2e
