// A line list changed between two lines of one session, while the program
// waits at a question: the run reads the file it opened, so a list written
// in place is seen by the next search, and a list replaced by renaming
// another file over it only by the next run. And a list changed while a tool
// reads it: every tool reads it again, as a session's search does.
#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/paused_session.h"
#include "e2e/support/session.h"
#include "support/text_lines.h"

namespace e2e {
namespace {

using test_support::split_lines;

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

// The bundled sample, which every tool can read: its line list, model and
// night, and an earlier journal.
void sample(Session& s) {
  for (const char* name : {"lines.dat", "model.dat", "night.txt"}) {
    s.put(name, read_file(std::string(EWDECK_SOURCE_DIR) + "/examples/" + name));
  }
  s.put("inplines.dat", lines({"AVER" + std::string(76, ' ')}));
  s.env["FORT10"] = "lines.dat";
}

// What a run left: its status, its output and every file, with the
// directory's name taken out (two sessions have two).
std::string outcome(const Session& s, const RunResult& result) {
  std::string text =
      "status " + std::to_string(result.exit_status) + "\n" + result.out + "--- standard error\n" + result.err;
  for (const auto& [name, bytes] : s.files()) text += "--- " + name + "\n" + bytes;
  for (std::size_t at = text.find(s.dir.path()); at != std::string::npos; at = text.find(s.dir.path(), at)) {
    text.replace(at, s.dir.path().size(), "DIR");
  }
  return text;
}

// The first read of the list meets a writer: torn (its first record's code
// read as "2x.00", size and time unchanged) or followed by a new time (the
// same bytes written again). Neither may show: the torn record is read again
// before any tool believes it unreadable, and a pass over a list whose time
// changed is made again; what each tool gives is what it gives the list as
// it is.
TEST(LineListReplaced, EveryToolReadsAListChangedDuringItsPassAgain) {
  const std::vector<std::vector<std::string>> tools{
      {"find", "438.355", "0.01", "26.0"},  // the list's first record
      {"find", "--table", "night.txt"},
      {"check"},
      {"build", "night.txt"},
  };
  for (const std::vector<std::string>& tool : tools) {
    SCOPED_TRACE(tool.size() > 1 ? tool[0] + " " + tool[1] : tool[0]);
    Session plain;
    sample(plain);
    RunOptions options;
    options.env = plain.env;
    options.arguments = tool;
    const RunResult read_alone = plain.run(options);
    ASSERT_EQ(read_alone.exit_status, 0) << read_alone.err;
    const std::string expected = outcome(plain, read_alone);

    for (const char* change : {"tear", "touch"}) {
      SCOPED_TRACE(change);
      Session s;
      sample(s);
      Fault fault{change, s.path("lines.dat"), 1, 0};
      fault.byte = 20;
      options.env = s.env;
      inject(options.env, fault);
      EXPECT_EQ(outcome(s, s.run(options)), expected);
    }
  }
}

// A find listing too long to keep goes out as the list is read: a list that
// changed meanwhile cannot be read again without printing it twice, so the
// listing stops there, before the summary, with error 66.
TEST(LineListReplaced, ALongFindListingEndsWithErrorSixtySixWhenTheListChanged) {
  Session s;
  s.line_list(std::vector<LineListEntry>(300, fe1_438()));
  RunOptions options;
  options.env = s.env;
  options.arguments = {"find", "438.35", "0.01", "26"};
  const RunResult read_alone = s.run(options);
  ASSERT_EQ(read_alone.exit_status, 0) << read_alone.err;
  const std::vector<std::string> listed = split_lines(read_alone.out);
  ASSERT_EQ(listed.size(), 1 + 300 + 2U);  // the header, every record, the summary and the deck's record

  inject(options.env, Fault{"touch", s.path("fort.10"), 1, 0});
  const RunResult changed = s.run(options);
  EXPECT_EQ(changed.exit_status, 66);
  EXPECT_EQ(changed.out, read_alone.out.substr(0, read_alone.out.size() - listed[301].size() - listed[302].size() - 2));
  EXPECT_EQ(changed.err, severe(66, "line list changed while it was read, unit 10, file " + s.path("fort.10")));
}

}  // namespace
}  // namespace e2e
