// The README's console examples, run as a reader runs them: every command of
// a section, in order, by the shell, from a copy of the source tree's
// examples/ with `ewdeck` on the PATH. Each command's output (diagnostics,
// then results, as a terminal shows them) must be what the README prints
// after it, but for trailing blanks, which the README does not show. The
// scratch directories the README names (/tmp/lists, ~/night under /home/me)
// are fresh temporary ones here. A section with a session typed at a
// terminal (`$ ewdeck` alone) cannot run from a script and is passed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/session.h"

namespace e2e {
namespace {

const std::string kSource = EWDECK_SOURCE_DIR;
const std::string kListsShown = "/tmp/lists";
const std::string kHomeShown = "/home/me";

struct Command {
  std::string line;    // after "$ "
  std::string output;  // the lines after it, up to the next command or the end of its block
};

struct Section {
  std::string title;
  std::vector<Command> commands;
  bool typed_at_a_terminal = false;
};

std::vector<Section> readme_sections() {
  std::istringstream readme(read_file(kSource + "/README.md"));
  std::vector<Section> sections(1);
  std::string line;
  bool in_console = false;
  bool after_command = false;  // the lines are the output of the section's last command
  while (std::getline(readme, line)) {
    if (line.starts_with("```")) {
      in_console = line == "```console";
      after_command = false;
      continue;
    }
    if (!in_console) {
      if (line.starts_with("## ")) sections.push_back(Section{line.substr(3), {}, false});
      continue;
    }
    Section& section = sections.back();
    if (line.starts_with("$ ")) {
      section.commands.push_back(Command{line.substr(2), ""});
      if (line == "$ ewdeck") section.typed_at_a_terminal = true;
      after_command = true;
    } else if (after_command) {
      section.commands.back().output += line + '\n';
    }
  }
  return sections;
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

TEST(ReadmeExamples, EveryScriptableConsoleExamplePrintsWhatTheReadmeShows) {
  const std::vector<Section> sections = readme_sections();
  TempDir root;  // the reader's source tree: its examples/ only
  TempDir lists;
  TempDir home;
  TempDir outputs;
  std::filesystem::copy(kSource + "/examples", root.file("examples"), std::filesystem::copy_options::recursive);

  // One shell for the whole README; each section starts in the source tree.
  std::string shell;
  std::vector<const Command*> run;
  std::set<std::string> run_sections;
  for (const Section& section : sections) {
    if (section.typed_at_a_terminal || section.commands.empty()) continue;
    run_sections.insert(section.title);
    shell += "cd '" + root.path() + "'\n";
    for (const Command& command : section.commands) {
      const std::string n = std::to_string(run.size());
      shell += "{ " + replaced(command.line, kListsShown, lists.path()) + "\n} >'" + outputs.file(n + ".out") +
               "' 2>'" + outputs.file(n + ".err") + "'\n";
      run.push_back(&command);
    }
  }
  write_file(outputs.file("readme.sh"), shell);

  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {outputs.file("readme.sh")};
  options.input = ConsoleInput::dev_null;
  const std::string program = EWDECK_BINARY;
  options.env = {
      {"PATH", program.substr(0, program.rfind('/')) + ":/usr/bin:/bin"}, {"HOME", home.path()}, {"LC_ALL", "C"}};
  const RunResult shell_run = run_ewdeck(root.path(), options);
  ASSERT_TRUE(shell_run.exited);
  EXPECT_EQ(shell_run.err, "");

  for (std::size_t i = 0; i < run.size(); ++i) {
    SCOPED_TRACE("$ " + run[i]->line);
    const std::string n = std::to_string(i);
    const std::string shown = read_file(outputs.file(n + ".err")) + read_file(outputs.file(n + ".out"));
    EXPECT_EQ(replaced(replaced(without_trailing_blanks(shown), lists.path(), kListsShown), home.path(), kHomeShown),
              run[i]->output);
  }

  // The sections of the line-list tools, the table's build and the journal's
  // table, the listings as data, a deck read back, the files users bring, and
  // a session's, which is typed.
  EXPECT_EQ(run_sections,
            (std::set<std::string>{"Before a session: check the list, dry-run the lines",
                                   "A night's table from typing to deck", "A journal as a table", "Reading a deck back",
                                   "Listings as data", "From the files you have"}));
  std::size_t tools = 0;
  for (const Command* command : run) {
    if (command->line.find("ewdeck ") != std::string::npos) ++tools;
  }
  // check, find --table and find twice; find --table and build three times; journal.
  EXPECT_GE(tools, 9U);
}

}  // namespace
}  // namespace e2e
