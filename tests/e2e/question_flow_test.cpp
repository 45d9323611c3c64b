// Whole runs through the question cycle: what the deck, the journal and the
// console hold at the end of each way through it.
#include <gtest/gtest.h>

#include "e2e/support/console.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

const std::string kStar = "HD 140283";

std::string trailer_after_model() {
  return lines({card80("MOLECULES ON"), card80("READ MOLECULES"), card80("OPACITY ON HLINES"), card80("BEGIN"),
                card80("END"), card80("STOP")});
}

// The run a user makes most often: velocities, one line, an AVER section,
// and the model. Expected bytes are spelt out column by column here.
TEST(QuestionFlow, WholeRunWithOneLineAndAnAverSection) {
  Session s;
  s.line_list({ti1_498(), fe1_438(), fe2_492()});
  s.journal({card80("PROF"), "left over from an earlier run"});
  s.put("model.dat", lines({"TEFF   5000.  GRAVITY 4.50 LTE", "TITLE made-up test model",
                            "BEGIN    ITERATION  15 COMPLETED", "READ DECK6 2 RHOX,T,P,XNE",
                            " 1.0E-03  3900.0  1.0E+01  1.0E+09"}));

  const RunResult result = s.run(script({kStar, "1", "1", "2.0", "0", "1", "438.35", "0.01", "12.5", "26.0", "0",
                                         "0", "1", "0", "0", "0", "1", "model.dat"}));

  expect_clean_end(result);
  const std::string blanks10(10, ' ');
  EXPECT_EQ(s.deck(),
            lines({card80("VTUR"), "    1 2.00",
                   "LINE     12.50  438.3500 " + kStar + std::string(56 - kStar.size(), ' '),
                   "  438.3545  0.200  5.0   11976.239  5.0   34782.422    26.00a5F       z5G       ",
                   "  438.3545 151  8.05 -5.86 -7.80K88  0 0  0  0.000  0  0.000" + blanks10 + blanks10 + " 0.250",
                   card80("AVER"), card80("END"), card80("TEFF   5000.  GRAVITY 4.50 LTE"),
                   card80("TITLE made-up test model"), card80("READ DECK6 2 RHOX,T,P,XNE"),
                   card80(" 1.0E-03  3900.0  1.0E+01  1.0E+09")}) +
                trailer_after_model());
  EXPECT_EQ(s.journal(), lines({"LINE", "   438.3500", "     0.0100", "    12.5000", "     0.2000", "K88 ",
                                "     5.0000", "    11976.239", "     5.0000", "    34782.422", "    26.0000", "   151",
                                "     8.0500", "    -5.8600", "    -7.8000", " 0.250", card80("AVER")}));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, velocity_count, velocities, existing_journal, line, wavelength, tolerance,
                               width, code, line, prof, aver, line, aver, curv, end_of_data, model}));
}

TEST(QuestionFlow, StopAnswerEndsWithEndAndStopOnly) {
  Session s;
  s.line_list({fe1_438()});
  const std::string old_journal = lines({card80("AVER"), "kept as it was"});
  s.put("inplines.dat", old_journal);

  const RunResult result = s.run(script({kStar, "0", "0", "0", "0", "0", "1"}));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), lines({card80("END"), card80("STOP")}));
  EXPECT_EQ(s.journal(), old_journal);
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, prof, aver, curv, end_of_data, stop}));
}

TEST(QuestionFlow, LineNotFoundEndsTheLineDataAtOnce) {
  Session s;
  s.line_list({fe1_438(), fe2_492()});
  s.put("model.dat", lines({"MODEL RECORD"}));

  // 438.40 is 0.0455 away from the Fe I line, beyond the tolerance.
  const RunResult result = s.run(script({kStar, "0", "1", "1", "438.40", "0.02", "30.0", "26.00", "model.dat"}));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(30.0f, 438.40f, kStar), card80("END"),
                             card80("MODEL RECORD")}) +
                          trailer_after_model());
  std::vector<std::string> journal{card80("PROF")};
  append(journal, journal_fragment(438.40f, 0.02f, 30.0f));
  EXPECT_EQ(s.journal(), lines(journal));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, prof, line, wavelength, tolerance, width, code, model}));
}

TEST(QuestionFlow, AverRepeatsAndASecondPassSkipsTheVturQuestion) {
  Session s;
  s.line_list({fe1_438(), fe2_492()});

  const RunResult result = s.run(script({kStar, "0", "0",
                                         "1", "0",                                    // AVER, no line
                                         "1", "1", "492.39", "0.005", "8.25", "26.01",  // AVER, one line
                                         "0", "0", "0", "0", "0",                     // LINE, AVER, CURV, end, stop
                                         "0", "", "1",                                // second VTUR: no velocities
                                         "0", "0", "0", "0", "0", "1"}));             // IOLD yes, then out

  expect_clean_end(result);
  const DeckLine fe2 = matched(fe2_492(), fe2_nelion);
  EXPECT_EQ(s.deck(), lines({card80("AVER"), card80("AVER"), line_header(8.25f, 492.39f, kStar), record_a(fe2),
                             record_b(fe2), card80("VTUR"), "    0", card80("END"), card80("STOP")}));
  // The second pass's replay starts where the journal was written last, its
  // end, so it copies nothing.
  std::vector<std::string> journal{card80("AVER"), card80("AVER")};
  append(journal, journal_entry(journalled(492.39f, 0.005f, 8.25f, fe2)));
  EXPECT_EQ(s.journal(), lines(journal));
  using namespace prompt;
  const std::string entry = line_entry();
  EXPECT_EQ(result.out, shown({star, vtur, prof, aver, line, aver, line, entry, line, aver, curv, end_of_data, stop,
                               velocity_count, velocities, existing_journal, line, prof, aver, curv, end_of_data,
                               stop}));
}

TEST(QuestionFlow, CurvSectionWritesItsGridAndPromptsOnItsOwnLine) {
  Session s;
  s.line_list({fe1_438()});

  const RunResult result = s.run(script({kStar, "0", "0", "0", "1", "5,-1.0,0.5", "0", "0", "1"}));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), lines({card80("CURV"), "    5   -1.00    0.50", card80("END"), card80("STOP")}));
  EXPECT_EQ(s.journal(), lines({card80("CURV")}));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, prof, aver, curv, curv_grid, line, end_of_data, stop}));
}

TEST(QuestionFlow, OnlyOneIsYesAndOnlyZeroIsNoForTheJournal) {
  Session s;
  s.line_list({fe1_438()});
  const JournalLine old = journalled(438.35f, 0.01f, 12.5f, matched(fe1_438(), fe1_nelion));
  s.journal(journal_entry(old));

  // VTUR 1.9 is yes, existing journal 2 is yes, PROF 2 and AVER 0.5 are no.
  const RunResult result = s.run(script({kStar, "1.9", "1", "1.5", "2", "0", "2", "0.5", "0", "0", "1"}));

  expect_clean_end(result);
  const DeckLine back = replayed(old);
  EXPECT_EQ(s.deck(), lines({card80("VTUR"), "    1 1.50", line_header(12.5f, 438.35f, kStar), record_a(back),
                             record_b(back), card80("END"), card80("STOP")}));
  using namespace prompt;
  EXPECT_EQ(result.out,
            shown({star, vtur, velocity_count, velocities, existing_journal, line, prof, aver, curv, end_of_data, stop}));
}

// The LINE answer and the search share one variable: a match at record 1
// leaves it 1, so a lone comma afterwards (which assigns nothing) is a yes.
TEST(QuestionFlow, LoneCommaAfterAMatchAtRecordOneIsYes) {
  Session s;
  s.line_list({fe1_438(), fe2_492()});

  const RunResult result = s.run(script({kStar, "0", "1", "1", "438.35", "0.01", "12.5", "26", ",", "492.39",
                                         "0.005", "8.25", "26.01", "0", "0", "0", "0", "1"}));

  expect_clean_end(result);
  const DeckLine fe1 = matched(fe1_438(), fe1_nelion);
  const DeckLine fe2 = matched(fe2_492(), fe2_nelion);
  EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(12.5f, 438.35f, kStar), record_a(fe1), record_b(fe1),
                             line_header(8.25f, 492.39f, kStar), record_a(fe2), record_b(fe2), card80("END"),
                             card80("STOP")}));
  using namespace prompt;
  const std::string entry = line_entry();
  EXPECT_EQ(result.out, shown({star, vtur, prof, line, entry, line, entry, line, aver, curv, end_of_data, stop}));
}

// The velocity record holds the count and as many values as it announces;
// a value too wide for its field shows asterisks and the run goes on.
TEST(QuestionFlow, VelocityRecord) {
  struct Case {
    std::string count;
    std::string values;
    std::string record;
  };
  const Case cases[] = {
      {"2", "1.5 2.0", "    2 1.50 2.00"},
      {"3", "3*0.5", "    3 0.50 0.50 0.50"},
      {"2", "123.4,12.34", "    2*****12.34"},
      {"0", "9 9 9", "    0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count + " / " + c.values);
    Session s;
    s.line_list({fe1_438()});

    const RunResult result = s.run(script({kStar, "1", c.count, c.values, "0", "0", "0", "0", "0", "0", "1"}));

    expect_clean_end(result);
    EXPECT_EQ(s.deck(), lines({card80("VTUR"), c.record, card80("END"), card80("STOP")}));
  }
}

}  // namespace
}  // namespace e2e
