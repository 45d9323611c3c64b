// A line list changed between two lines of one session, while the program
// waits at a question: the run reads the file it opened, so a list written
// in place is seen by the next search, and a list replaced by renaming
// another file over it only by the next run.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/paused_session.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> records;
  std::istringstream in(text);
  for (std::string record; std::getline(in, record);) records.push_back(record);
  return records;
}

enum class Change { in_place, by_rename };

// Two lines with the same answers; between them the list's only record gets
// another log gf. Returns the deck's two record A lines.
std::vector<std::string> two_lines_around(Change change, const Session& s) {
  s.line_list({fe1_438()});
  s.put("model.dat", "TEFF   5700.\n");
  LineListEntry changed = fe1_438();
  changed.gflog = 0.900;
  const std::string entry = script({"438.35", "0.01", "12.5", "26"});

  PausedSession run(s.dir.path(), s.env);
  run.send(script({"Vega", "0", "1", "1"}) + entry);
  EXPECT_TRUE(run.wait_for(std::string(prompt::line), 2));  // the first line is in the deck

  if (change == Change::in_place) {
    write_file(s.path("fort.10"), lines({line_list_record(changed)}));
  } else {
    write_file(s.path("fort.10.new"), lines({line_list_record(changed)}));
    EXPECT_EQ(::rename(s.path("fort.10.new").c_str(), s.path("fort.10").c_str()), 0);
  }

  run.send(script({"1"}) + entry + script({"0", "0", "0", "1", "model.dat"}));
  const RunResult result = run.finish();
  expect_clean_end(result);
  const std::vector<std::string> deck = split_lines(s.deck());
  if (deck.size() < 7) return {};
  return {deck[2], deck[5]};
}

TEST(LineListReplaced, WrittenInPlaceIsSeenByTheNextLine) {
  Session s;
  LineListEntry changed = fe1_438();
  changed.gflog = 0.900;
  EXPECT_EQ(two_lines_around(Change::in_place, s), (std::vector<std::string>{record_a(matched(fe1_438(), fe1_nelion)),
                                                                             record_a(matched(changed, fe1_nelion))}));
}

TEST(LineListReplaced, ReplacedByRenameIsSeenOnlyByTheNextRun) {
  Session s;
  const std::string original = record_a(matched(fe1_438(), fe1_nelion));
  EXPECT_EQ(two_lines_around(Change::by_rename, s), (std::vector<std::string>{original, original}));

  // The next run opens the renamed file.
  LineListEntry changed = fe1_438();
  changed.gflog = 0.900;
  ::remove(s.path("fort.1").c_str());
  const RunResult next =
      s.run(script({"Vega", "0", "1", "1", "438.35", "0.01", "12.5", "26", "0", "0", "0", "1", "model.dat"}));
  expect_clean_end(next);
  const std::vector<std::string> deck = split_lines(s.deck());
  ASSERT_GE(deck.size(), 3U);
  EXPECT_EQ(deck[2], record_a(matched(changed, fe1_nelion)));
}

}  // namespace
}  // namespace e2e
