// The end of the line data: the model file copied into the deck between END
// and the trailer cards.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/support/console.h"
#include "e2e/support/session.h"
#include "e2e/support/unprivileged.h"

namespace e2e {
namespace {

const std::string kStar = "HD 122563";

// The four zeros decline VTUR, PROF, AVER and CURV, and the 1 at the end-of-data question leads to
// the model prompt, which takes the name. With no section chosen, the deck opens directly with
// END.
std::string to_model(const std::string& name) { return script({kStar, "0", "0", "0", "0", "1", name}); }

// Callers pass the records as they should appear, already cut to 80 characters and without the
// dropped ones; an empty list leaves END directly followed by the trailer.
std::string spliced(const std::vector<std::string>& copied) {
  std::vector<std::string> deck{card80("END")};
  for (const auto& record : copied) deck.push_back(card80(record));
  append(deck, {card80("MOLECULES ON"), card80("READ MOLECULES"), card80("OPACITY ON HLINES"), card80("BEGIN"),
                card80("END"), card80("STOP")});
  return lines(deck);
}

TEST(ModelSplice, RecordsAreCutOrPaddedToEightyAndBeginRecordsDropped) {
  // The change of letter at 60 makes the cut visible: the 80 characters kept are 60 x and 20 y.
  const std::string long_record = std::string(60, 'x') + std::string(40, 'y');
  struct Case {
    const char* name;
    std::string model;
    std::vector<std::string> copied;
  };
  // A record is dropped when its first five characters are exactly BEGIN, so BEGINNING goes too,
  // while a leading blank, lower case or the shorter BEGI keeps it. In the last case an empty
  // record becomes a blank card, the CR is not copied, and LAST counts although no newline ends
  // it.
  const Case cases[] = {
      {"100 and 10 characters", lines({long_record, "0123456789"}), {long_record.substr(0, 80), "0123456789"}},
      {"BEGIN variants",
       lines({"TEFF 4500", " BEGIN", "BEGINNING", "BEGIN    ITERATION  30 COMPLETED", "begin", "BEGI", "PRADK 1.0"}),
       {"TEFF 4500", " BEGIN", "begin", "BEGI", "PRADK 1.0"}},
      {"last record starts with BEGIN", lines({"ABUNDANCE SCALE 0.1", "BEGIN ITERATION 2"}), {"ABUNDANCE SCALE 0.1"}},
      {"empty model", "", {}},
      {"empty records and CR LF", "\nA\r\n\r\nLAST", {"", "A", "", "LAST"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    s.put("model.dat", c.model);

    const RunResult result = s.run(to_model("model.dat"));

    expect_clean_end(result);
    EXPECT_EQ(s.deck(), spliced(c.copied));
    using namespace prompt;
    EXPECT_EQ(result.out, shown({star, vtur, prof, aver, curv, end_of_data, model}));
  }
}

TEST(ModelSplice, AtMostFiveHundredRecordsAreRead) {
  Session s;
  s.line_list({fe1_438()});
  std::vector<std::string> model;
  std::vector<std::string> copied;
  for (int n = 1; n <= 600; ++n) {
    // Dropped records still use up the limit: 10 and 499 fall within the first 500, so 498 are
    // copied. Were only copied records counted, 501 and 502 would reach the deck as well.
    const bool begin = n == 10 || n == 499 || n == 550;
    model.push_back((begin ? "BEGIN record " : "record ") + std::to_string(n));
    if (n <= 500 && !begin) copied.push_back(model.back());
  }
  s.put("model.dat", lines(model));

  const RunResult result = s.run(to_model("model.dat"));

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), spliced(copied));
}

TEST(ModelSplice, NameIsTakenWithoutSurroundingBlanksAndTildeMeansHome) {
  struct Case {
    const char* name;
    std::string answer;
    std::string file;  // relative to the working directory
  };
  const Case cases[] = {
      {"blanks around", "  model.dat   ", "model.dat"},
      {"home directory", "~/models/m1.dat", "home/models/m1.dat"},
      {"absolute", "", "abs/m.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    s.env["HOME"] = s.path("home");
    std::filesystem::create_directories(std::filesystem::path(s.path(c.file)).parent_path());
    // The text names its own file, so the deck shows which one was opened.
    s.put(c.file, lines({"MODEL OF " + c.file}));

    // The absolute path depends on the session's directory, so an empty answer in the table stands
    // for it.
    const RunResult result = s.run(to_model(c.answer.empty() ? s.path(c.file) : c.answer));

    expect_clean_end(result);
    EXPECT_EQ(s.deck(), spliced({"MODEL OF " + c.file}));
  }
}

TEST(ModelSplice, ModelWithoutWritePermissionIsRead) {
  Session s;
  s.line_list({fe1_438()});
  s.put("model.dat", lines({"READ ONLY MODEL"}));
  ASSERT_EQ(chmod(s.path("model.dat").c_str(), 0444), 0);
  RunOptions options;
  options.env = s.env;
  options.script = to_model("model.dat");
  // Root may write to a file whatever its mode, so the 0444 above only means something in a run
  // without privileges.
  const UnprivilegedRun unprivileged(s.dir.path());
  if (!unprivileged.cannot_run().empty()) GTEST_SKIP() << unprivileged.cannot_run();
  unprivileged.apply(options);

  const RunResult result = s.run(options);

  expect_clean_end(result);
  EXPECT_EQ(s.deck(), spliced({"READ ONLY MODEL"}));
}

}  // namespace
}  // namespace e2e
