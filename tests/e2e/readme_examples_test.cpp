// The README's examples of the line-list tools, run as a reader runs them:
// in a scratch directory holding copies of the bundled lists, each command's
// output (diagnostics, then results, as a terminal shows them) and status
// exactly as printed there, but for trailing blanks, which the README does
// not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/session.h"

namespace e2e {
namespace {

const std::string kSource = EWDECK_SOURCE_DIR;
// The directory the README's examples run in.
const std::string kScratch = "/tmp/lists";

struct Example {
  std::vector<std::string> arguments;  // after "ewdeck"
  std::string output;
  std::optional<int> status;  // from a following "$ echo $?"
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

// Every "$ ewdeck check ..." and "$ ewdeck find ..." of the README's console
// blocks, with the lines after it up to the next prompt.
std::vector<Example> readme_examples() {
  std::istringstream readme(read_file(kSource + "/README.md"));
  std::vector<Example> examples;
  std::string line;
  bool in_console = false;
  bool in_output = false;          // the lines after an example's command
  bool status_of_example = false;  // the next line is the status of the example just run
  bool example_last = false;       // the last command was an example
  while (std::getline(readme, line)) {
    if (line.starts_with("```")) {
      in_console = line == "```console";
      in_output = example_last = status_of_example = false;
      continue;
    }
    if (!in_console) continue;
    if (status_of_example) {
      examples.back().status = std::stoi(line);
      status_of_example = false;
      continue;
    }
    if (line.starts_with("$ ")) {
      in_output = false;
      if (line == "$ echo $?") {
        status_of_example = example_last;
        example_last = false;
        continue;
      }
      const std::vector<std::string> command = words(line.substr(2));
      example_last = command.size() >= 2 && command[0] == "ewdeck" && (command[1] == "check" || command[1] == "find");
      if (example_last) {
        examples.push_back(Example{std::vector<std::string>(command.begin() + 1, command.end()), "", std::nullopt});
        in_output = true;
      }
      continue;
    }
    if (in_output) examples.back().output += line + '\n';
  }
  return examples;
}

std::string without_trailing_blanks(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
  }
  return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ReadmeExamples, LineToolsPrintWhatTheReadmeShows) {
  const std::vector<Example> examples = readme_examples();
  std::size_t run = 0;
  for (const Example& example : examples) {
    // The dry run of a table reads a table the README makes itself.
    if (std::find(example.arguments.begin(), example.arguments.end(), "--table") != example.arguments.end()) continue;
    SCOPED_TRACE(testing::PrintToString(example.arguments));
    Session s;
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples")) {
      if (entry.path().extension() == ".dat") s.put(entry.path().filename().string(), read_file(entry.path().string()));
    }
    RunOptions options;
    options.arguments = example.arguments;
    options.input = ConsoleInput::dev_null;
    const RunResult result = s.run(options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(replaced(without_trailing_blanks(result.err + result.out), s.dir.path(), kScratch), example.output);
    if (example.status) {
      EXPECT_EQ(result.exit_status, *example.status);
    }
    ++run;
  }
  // The check example and the two of find.
  EXPECT_GE(run, 3U);
}

}  // namespace
}  // namespace e2e
