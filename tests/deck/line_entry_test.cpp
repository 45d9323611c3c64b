// What a person at a terminal is told when the line list holds a measured
// line and when it does not, and that answers from a file or a pipe are told
// nothing.
#include "deck/line_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "deck/run_state.h"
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

}  // namespace
}  // namespace ewdeck::deck
