/*
 * Checks how the name given for a file becomes an absolute path, and which name a unit gets when
 * none is given. The table passes home and working directory as arguments, so its results do not
 * depend on the machine; later tests use the one-argument form, which takes both from the process.
 * Those tests change environment variables of the whole process, so they put back or clear what
 * they set.
 */
#include "textio/file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ewdeck::textio {
namespace {

struct ResolveCase {
  std::string_view name_text;
  // nullptr stands for an unset HOME. It expands like an empty one: "~/m1.dat" becomes "/m1.dat".
  const char* home;
  std::string_view cwd;
  std::optional<std::string> expected;
};

TEST(ResolvePath, TrimsExpandsAndMakesAbsolute) {
  using namespace std::string_literals;
  // Names with NULs need an explicit length, since a view made from a plain literal ends at the
  // first NUL. Trailing NULs are trimmed along with the blanks, while a leading NUL stays part of
  // the name.
  const ResolveCase cases[] = {
      {"model.dat", "/home/u", "/proj", "/proj/model.dat"},
      {"  model.dat   ", "/home/u", "/proj", "/proj/model.dat"},
      {"model.dat", "/home/u", "/", "/model.dat"},
      {"model.dat", "/home/u", "/proj/", "/proj/model.dat"},
      {"/data/fort.10", "/home/u", "/proj", "/data/fort.10"},
      {"  /data/fort.10", "/home/u", "/proj", "/data/fort.10"},
      {"~/models/m1.dat", "/home/u", "/proj", "/home/u/models/m1.dat"},
      {"~/models/m1.dat", nullptr, "/proj", "/models/m1.dat"},
      {"~/m1.dat", "", "/proj", "/m1.dat"},
      {"~m1.dat", "/home/u", "/proj", "/proj/~m1.dat"},
      {"a/~/b", "/home/u", "/proj", "/proj/a/~/b"},
      // Inner blanks belong to the name; only 0x20 counts as a leading blank.
      {"my model.dat", nullptr, "/w", "/w/my model.dat"},
      {"\tm.dat", nullptr, "/w", "/w/\tm.dat"},
      {"m.dat\t", nullptr, "/w", "/w/m.dat\t"},
      {std::string_view("m.dat \0 \0\0", 10), nullptr, "/w", "/w/m.dat"},
      {std::string_view("\0m.dat", 6), nullptr, "/w", "/w/"s + std::string(1, '\0') + "m.dat"},
      // The "./" stand-in for a working directory that could not be found.
      {"m.dat", nullptr, "./", "./m.dat"},
      {"", "/home/u", "/proj", std::nullopt},
      {"      ", "/home/u", "/proj", std::nullopt},
      {std::string_view(" \0 \0", 4), "/home/u", "/proj", std::nullopt},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(resolve_path(c.name_text, c.home, c.cwd), c.expected) << '"' << c.name_text << '"';
  }
}

TEST(ResolvePath, OnlyTheFirst4096CharactersCount) {
  // 4099 characters: the "b" is the 4096th and the last one kept, and "ccc" falls away.
  const std::string name = std::string(4095, 'a') + "b" + "ccc";
  EXPECT_EQ(resolve_path(name, nullptr, "/w"), "/w/" + std::string(4095, 'a') + "b");
  // A name whose first 4096 characters are blank is blank, whatever follows.
  EXPECT_EQ(resolve_path(std::string(4096, ' ') + "x", nullptr, "/w"), std::nullopt);
  // Trailing blanks are removed from the cut text, not before cutting.
  EXPECT_EQ(resolve_path(std::string(4090, 'a') + std::string(6, ' ') + "tail", nullptr, "/w"),
            "/w/" + std::string(4090, 'a'));
}

TEST(ResolvePath, UsesTheWorkingDirectoryAndHome) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  std::string expected = cwd;
  // Only the root directory already ends in a slash; a second one would not match.
  if (!expected.ends_with('/')) expected += '/';
  EXPECT_EQ(resolve_path("  inplines.dat "), expected + "inplines.dat");

  const char* old_home = std::getenv("HOME");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(resolve_path("~/models/m1.dat"), "/home/tester/models/m1.dat");
  ::unsetenv("HOME");
  EXPECT_EQ(resolve_path("~/models/m1.dat"), "/models/m1.dat");
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
}

TEST(DefaultUnitName, EnvironmentWinsEvenWhenBlank) {
  ::unsetenv("FORT1");
  ::unsetenv("FORT10");
  EXPECT_EQ(default_unit_name(1), "fort.1");
  EXPECT_EQ(default_unit_name(10), "fort.10");

  ::setenv("FORT10", "/data/lines.txt", 1);
  ::setenv("FORT1", "deck.txt", 1);
  EXPECT_EQ(default_unit_name(10), "/data/lines.txt");
  EXPECT_EQ(default_unit_name(1), "deck.txt");

  ::setenv("FORT1", "   ", 1);
  EXPECT_EQ(default_unit_name(1), "   ");
  EXPECT_EQ(resolve_path(default_unit_name(1)), std::nullopt);
  ::setenv("FORT1", "", 1);
  // Set but empty is not the same as unset: the empty value is returned and "fort.1" is not used.
  EXPECT_EQ(default_unit_name(1), "");

  ::unsetenv("FORT1");
  ::unsetenv("FORT10");
}

}  // namespace
}  // namespace ewdeck::textio
