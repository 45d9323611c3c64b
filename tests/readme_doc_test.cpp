// The README's table of subcommands is the command line's own table
// (cli/subcommands.h): a row for every subcommand and for no other, in the
// order the help lists them, each with the forms of its synopsis and the exit
// statuses its help gives. And every link of the README leads to a heading or
// a file that exists.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/subcommands.h"
#include "document_text.h"

namespace ewdeck::documents {
namespace {

constexpr std::string_view subcommand_table = "| command | what it does | exit status |";

// Every number written in the text.
std::set<int> numbers_in(std::string_view text) {
  std::set<int> numbers;
  for (std::size_t at = 0; at < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    int value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
      value = value * 10 + (text[at] - '0');
    numbers.insert(value);
  }
  return numbers;
}

// The forms of a subcommand as a user types them: "ewdeck " and each line of its synopsis.
std::vector<std::string> typed_forms(const cli::Subcommand& subcommand) {
  std::vector<std::string> forms;
  std::string_view rest = subcommand.synopsis;
  for (std::size_t end = rest.find('\n'); !rest.empty(); end = rest.find('\n')) {
    forms.push_back("ewdeck " + std::string(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return forms;
}

// The statuses the subcommand's help gives, from its "Exit status:" on.
std::set<int> help_statuses(const cli::Subcommand& subcommand) {
  const std::size_t at = subcommand.help.find("Exit status:");
  return at == std::string_view::npos ? std::set<int>{} : numbers_in(subcommand.help.substr(at));
}

TEST(ReadmeDoc, TheSubcommandTableIsTheCommandLinesTable) {
  const std::vector<std::vector<std::string>> rows = table_rows(read_source_file("README.md"), subcommand_table);
  ASSERT_EQ(rows.size(), cli::subcommands.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const cli::Subcommand& subcommand = cli::subcommands[i];
    SCOPED_TRACE(subcommand.name);
    ASSERT_EQ(rows[i].size(), 3U);
    EXPECT_EQ(code_spans(rows[i][0]), typed_forms(subcommand));
    EXPECT_FALSE(rows[i][1].empty());
    const std::set<int> statuses = help_statuses(subcommand);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(numbers_in(rows[i][2]), statuses);
  }
}

TEST(ReadmeDoc, EveryLinkLeadsToAHeadingOrAFile) { EXPECT_EQ(broken_links("README.md"), std::vector<std::string>{}); }

}  // namespace
}  // namespace ewdeck::documents
