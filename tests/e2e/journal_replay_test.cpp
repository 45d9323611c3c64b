// Runs that answer yes to "Is some line file already existing?": what the
// replay copies into the deck, where it stops, and what the journal holds
// after the run has written to it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

const std::string kStar = "BD+17 3248";

// Star, VTUR yes with no velocities, replay yes, then `rest`.
std::string replaying(std::vector<std::string> rest) {
  std::string answers = script({kStar, "1", "0", "", "1"});
  for (const auto& answer : rest) answers += answer + "\n";
  return answers;
}

// After the replay: LINE no, then out through the stop question.
const std::vector<std::string> kNoMoreLines{"0", "0", "0", "0", "0", "1"};
// One new Ti I line, then out.
const std::vector<std::string> kOneTiLine{"1", "498.17", "0.01", "4.4", "22.0", "0", "0", "0", "0", "0", "1"};

JournalLine fe1_entry() { return journalled(438.35f, 0.01f, 12.5f, matched(fe1_438(), fe1_nelion)); }
JournalLine fe2_entry() { return journalled(492.39271f, 0.005f, 8.25f, matched(fe2_492(), fe2_nelion)); }
JournalLine ti1_entry() { return journalled(498.17f, 0.01f, 4.4f, matched(ti1_498(), ti1_nelion)); }

std::vector<std::string> block_of(const JournalLine& line) {
  const DeckLine back = replayed(line);
  return {line_header(reread(fixed(line.ew, 10, 4)), reread(fixed(line.wlobs, 10, 4)), kStar), record_a(back),
          record_b(back)};
}

std::vector<std::string> live_block(float ew, float wlobs, const DeckLine& found) {
  return {line_header(ew, wlobs, kStar), record_a(found), record_b(found)};
}

std::vector<std::string> deck_start() { return {card80("VTUR"), "    0"}; }

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) append(all, part);
  return all;
}

// The entry with its first record replaced.
std::vector<std::string> keyword(const std::string& word, std::vector<std::string> entry) {
  entry.front() = word;
  return entry;
}

const std::vector<std::string> kEndStop{card80("END"), card80("STOP")};

// The names in the working directory that begin with the journal's.
std::set<std::string> journal_files(const Session& s) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("inplines.dat")) names.insert(name);
  }
  return names;
}
const std::set<std::string> kJournalAndCopy{"inplines.dat", "inplines.dat~"};

// One entry typed out by hand: WL comes from WLOBS as the journal rounded
// it, the fields the journal does not carry are blank and zero.
TEST(JournalReplay, OneCompleteEntry) {
  Session s;
  s.line_list({fe1_438()});
  s.journal({"LINE", "   492.3927", "     0.0050", "     8.2500", "    -1.3200", "FW06", "     2.5000", "    23317.633",
             "     2.5000", "    43620.957", "    26.0100", "   152", "     8.4900", "    -6.5300", "    -7.8800",
             " 0.310"});
  const std::string before = s.journal();

  const RunResult result = s.run(replaying(kNoMoreLines));

  expect_clean_end(result);
  const std::string blanks20(20, ' ');
  EXPECT_EQ(s.deck(),
            lines({card80("VTUR"), "    0", "LINE      8.25  492.3927 " + kStar + std::string(56 - kStar.size(), ' '),
                   "  492.3927 -1.320  2.5   23317.633  2.5   43620.957    26.01" + blanks20,
                   "  492.3927 152  8.49 -6.53 -7.88FW06 0 0  0  0.000  0  0.000" + blanks20 + " 0.310", card80("END"),
                   card80("STOP")}));
  EXPECT_EQ(s.journal(), before);
  EXPECT_FALSE(s.has("inplines.dat~"));
  using namespace prompt;
  EXPECT_EQ(result.out, shown({star, vtur, velocity_count, velocities, existing_journal, line, prof, aver, curv,
                               end_of_data, stop}));
}

TEST(JournalReplay, AverCardsAndEntriesUntilCurv) {
  Session s;
  s.line_list({fe1_438()});
  s.journal(joined({{card80("AVER")},
                    journal_entry(fe1_entry()),
                    {card80("AVER")},
                    journal_entry(fe2_entry()),
                    {card80("CURV")},
                    journal_entry(ti1_entry())}));
  const std::string before = s.journal();

  const RunResult result = s.run(replaying(kNoMoreLines));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(),
            lines(joined({deck_start(), {"AVER"}, block_of(fe1_entry()), {"AVER"}, block_of(fe2_entry()), kEndStop})));
  EXPECT_EQ(s.journal(), before);
}

TEST(JournalReplay, EndsAtAFirstRecordOtherThanAverOrLine) {
  struct Case {
    const char* name;
    std::vector<std::string> journal;
    std::vector<std::string> copied;
  };
  const Case cases[] = {
      {"PROF first", joined({{card80("PROF")}, journal_entry(fe1_entry())}), {}},
      {"lower-case line", joined({journal_entry(fe1_entry()), keyword("line", journal_entry(fe2_entry()))}),
       block_of(fe1_entry())},
      {"empty journal", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    s.journal(c.journal);

    const RunResult result = s.run(replaying(kNoMoreLines));

    expect_clean_end(result);
    EXPECT_EQ(s.deck(), lines(joined({deck_start(), c.copied, kEndStop})));
  }
}

TEST(JournalReplay, NewLineAfterAReplayToTheEndIsAppended) {
  struct Case {
    const char* name;
    bool last_line_feed;
  };
  for (const Case c : {Case{"last line ends", true}, Case{"last line without line feed", false}}) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438(), ti1_498()});
    std::string old = lines(journal_entry(fe1_entry()));
    if (!c.last_line_feed) old.pop_back();
    s.put("inplines.dat", old);

    const RunResult result = s.run(replaying(kOneTiLine));

    expect_clean_end(result);
    EXPECT_EQ(s.journal(), lines(joined({journal_entry(fe1_entry()), journal_entry(ti1_entry())})));
    EXPECT_FALSE(s.has("inplines.dat~"));  // only appended to: nothing to keep
    EXPECT_EQ(s.deck(), lines(joined({deck_start(), block_of(fe1_entry()),
                                      live_block(4.4f, 498.17f, matched(ti1_498(), ti1_nelion)), kEndStop})));
  }
}

TEST(JournalReplay, WithoutReplayTheJournalHoldsOnlyThisRun) {
  Session s;
  s.line_list({fe1_438(), ti1_498()});
  s.journal(journal_entry(fe1_entry()));

  const RunResult result =
      s.run(script({kStar, "1", "0", "", "0", "1", "498.17", "0.01", "4.4", "22.0", "0", "0", "0", "0", "0", "1"}));

  expect_clean_end(result);
  EXPECT_EQ(s.journal(), lines(journal_entry(ti1_entry())));
  EXPECT_EQ(s.get("inplines.dat~"), lines(journal_entry(fe1_entry())));
}

TEST(JournalReplay, NewLineAfterAReplayThatStoppedOnACardReplacesTheRest) {
  for (const char* card : {"PROF", "CURV"}) {
    SCOPED_TRACE(card);
    Session s;
    s.line_list({fe1_438(), ti1_498()});
    s.journal(joined({journal_entry(fe1_entry()), {card80(card)}, journal_entry(fe2_entry())}));
    const std::string before = s.journal();

    const RunResult result = s.run(replaying(kOneTiLine));

    expect_clean_end(result);
    EXPECT_EQ(s.get("inplines.dat~"), before);
    EXPECT_EQ(s.journal(), lines(joined({journal_entry(fe1_entry()), {card80(card)}, journal_entry(ti1_entry())})));
    EXPECT_EQ(s.deck(), lines(joined({deck_start(), block_of(fe1_entry()),
                                      live_block(4.4f, 498.17f, matched(ti1_498(), ti1_nelion)), kEndStop})));
  }
}

// A later pass's replay goes on from where the first one stopped.
TEST(JournalReplay, SecondPassReplaysWhatTheFirstLeft) {
  Session s;
  s.line_list({fe1_438()});
  s.journal(joined({journal_entry(fe1_entry()), {card80("PROF")}, journal_entry(fe2_entry())}));
  const std::string before = s.journal();

  const RunResult result = s.run(replaying({"0", "0", "0", "0", "0", "0", "0", "", "1", "0", "0", "0", "0", "0", "1"}));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(),
            lines(joined({deck_start(), block_of(fe1_entry()), deck_start(), block_of(fe2_entry()), kEndStop})));
  EXPECT_EQ(s.journal(), before);
}

// An entry cut short (by a failed search, or anywhere in its records after
// LINE) is not replayed at all; the run's next journal record takes its
// place, and with no such record it stays.
TEST(JournalReplay, EntryCutShortIsSkippedAndReplacedByTheNextRecord) {
  for (std::size_t kept : {1u, 2u, 4u, 9u, 15u}) {
    SCOPED_TRACE("records kept: " + std::to_string(kept));
    const std::vector<std::string> entry = journal_entry(fe2_entry());
    const std::vector<std::string> fragment(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::vector<std::string> old = joined({journal_entry(fe1_entry()), fragment});
    {
      SCOPED_TRACE("a new line follows");
      Session s;
      s.line_list({fe1_438(), ti1_498()});
      s.journal(old);
      const RunResult result = s.run(replaying(kOneTiLine));
      expect_clean_end(result);
      EXPECT_EQ(s.deck(), lines(joined({deck_start(), block_of(fe1_entry()),
                                        live_block(4.4f, 498.17f, matched(ti1_498(), ti1_nelion)), kEndStop})));
      EXPECT_EQ(s.journal(), lines(joined({journal_entry(fe1_entry()), journal_entry(ti1_entry())})));
      EXPECT_EQ(s.get("inplines.dat~"), lines(old));
      using namespace prompt;
      EXPECT_EQ(result.out, shown({star, vtur, velocity_count, velocities, existing_journal, line, wavelength,
                                   tolerance, width, code, line, prof, aver, curv, end_of_data, stop}));
    }
    {
      SCOPED_TRACE("nothing more written");
      Session s;
      s.line_list({fe1_438()});
      s.journal(old);
      const RunResult result = s.run(replaying(kNoMoreLines));
      expect_clean_end(result);
      EXPECT_EQ(s.deck(), lines(joined({deck_start(), block_of(fe1_entry()), kEndStop})));
      EXPECT_EQ(s.journal(), lines(old));
      EXPECT_FALSE(s.has("inplines.dat~"));
    }
  }
}

TEST(JournalReplay, FragmentAloneIsReplacedByASectionCard) {
  Session s;
  s.line_list({fe1_438()});
  s.journal(journal_fragment(438.40f, 0.02f, 30.0f));

  const RunResult result = s.run(replaying({"0", "1", "0", "0", "0", "0", "1"}));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), lines(joined({deck_start(), {card80("PROF")}, kEndStop})));
  EXPECT_EQ(s.journal(), lines({card80("PROF")}));
  EXPECT_EQ(s.get("inplines.dat~"), lines(journal_fragment(438.40f, 0.02f, 30.0f)));
}

// Whether a run keeps the journal as a copy before its first journal record:
// only when that record would cut or overwrite something. The
// console shows exactly the usual prompts (the answers come from a file).
TEST(JournalReplay, JournalKeptBeforeItIsCut) {
  const std::string older_backup = lines({card80("AVER")});
  const std::vector<std::string> kProfThenOut{"0", "1", "0", "0", "0", "0", "1"};
  struct Case {
    const char* name;
    std::string journal;
    std::string answers;
    bool kept;
  };
  const std::string old = lines(joined({journal_entry(fe1_entry()), {card80("CURV")}}));
  std::string no_line_feed = old;
  no_line_feed.pop_back();
  const Case cases[] = {
      {"started afresh without VTUR", old, script({kStar, "0", "1", "0", "0", "0", "0", "1"}), true},
      {"last record without its line feed", no_line_feed, script({kStar, "0", "1", "0", "0", "0", "0", "1"}), true},
      {"nothing written to the journal", old, script({kStar, "0", "0", "0", "0", "0", "1"}), false},
      {"empty journal", "", script({kStar, "0", "1", "0", "0", "0", "0", "1"}), false},
      {"replay stopped on the last record", old, replaying(kProfThenOut), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    s.put("inplines.dat", c.journal);
    s.put("inplines.dat~", older_backup);

    const RunResult result = s.run(c.answers);

    expect_clean_end(result);
    // The older copy holds other bytes: it stays, and the journal is kept beside it.
    EXPECT_EQ(s.get("inplines.dat~"), older_backup);
    if (c.kept) {
      EXPECT_EQ(s.get("inplines.dat.~1~"), c.journal);
    }
    EXPECT_EQ(result.out.find("inplines.dat"), std::string::npos) << result.out;
    std::set<std::string> files = kJournalAndCopy;
    if (c.kept) files.insert("inplines.dat.~1~");
    EXPECT_EQ(journal_files(s), files);  // no temporary stays
  }
}

// A copy that cannot be made stops the run before the journal is touched:
// the journal, and the older copy, are as they were.
TEST(JournalReplay, JournalThatCannotBeKeptIsNotCut) {
  Session s;
  s.line_list({fe1_438()});
  const std::string old = lines(journal_entry(fe1_entry()));
  s.put("inplines.dat", old);
  s.put("inplines.dat~", "older\n");
  RunOptions options;
  options.env = s.env;
  inject(options.env, Fault{"link", s.path("inplines.dat.~1~"), 1, ENOSPC});
  options.script = script({kStar, "0", "1", "0", "0", "0", "0", "1"});

  const RunResult result = s.run(options);

  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.err,
            os_reason(ENOSPC) + severe(38, "error during write, unit 2, file " + s.path("inplines.dat.~1~")));
  EXPECT_EQ(s.journal(), old);
  EXPECT_EQ(s.get("inplines.dat~"), "older\n");
  EXPECT_EQ(s.deck(), lines({card80("PROF")}));
  EXPECT_EQ(journal_files(s), kJournalAndCopy);  // the temporary is gone
}

// A complete entry with a field that is not a number: the deck gets what was
// written before the field's group was read, then the run stops.
TEST(JournalReplay, ConversionErrorInsideAnEntryStopsTheRun) {
  struct Case {
    const char* name;
    std::size_t record;        // 0-based record of the entry that is spoilt
    std::size_t deck_records;  // of the spoilt line's block
  };
  const Case cases[] = {
      {"WLOBS", 1, 0},
      {"EW", 3, 0},
      {"GFLOG", 4, 1},
      {"CODE", 10, 1},
      {"NELION", 11, 2},
      {"GAMMAW", 14, 2},
      {"ALPHA asterisks", 15, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    std::vector<std::string> spoilt = journal_entry(fe2_entry());
    spoilt[c.record] = c.record == 15 ? "******" : c.record == 11 ? "   1.5" : "   4x2.1000";
    s.journal(joined({journal_entry(fe1_entry()), spoilt, journal_entry(ti1_entry())}));

    const RunResult result = s.run(replaying(kNoMoreLines));

    EXPECT_EQ(result.exit_status, 64);
    EXPECT_EQ(result.err, severe(64, "input conversion error, unit 2, file " + s.path("inplines.dat")));
    const std::vector<std::string> block = block_of(fe2_entry());
    EXPECT_EQ(s.deck(),
              lines(joined({deck_start(), block_of(fe1_entry()),
                            std::vector<std::string>(block.begin(),
                                                     block.begin() + static_cast<std::ptrdiff_t>(c.deck_records))})));
    using namespace prompt;
    EXPECT_EQ(result.out, shown({star, vtur, velocity_count, velocities, existing_journal}));
  }
}

}  // namespace
}  // namespace e2e
