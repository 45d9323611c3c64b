// A build's temporaries are the run's own files while they are hidden: the
// session writing one spares the cut of an empty file, and nothing else is
// taken for ours.
#include "tools/table/build_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/files.h"
#include "textio/units.h"

namespace ewdeck::tools {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

constexpr int unit = 2;

// Where a unit opened on `path`, as a build's session opens its temporaries, takes the file to end.
std::optional<std::int64_t> known_end_on_open(const std::string& path) {
  textio::Units units;
  textio::OpenRequest request;
  request.number = unit;
  request.name = path;
  request.status = textio::FileStatus::old_file;
  units.open_unit(request);
  return units.find(unit)->known_end;
}

TEST(BuildTemporary, ANewTemporaryIsTheRunsOwnUntilPutInPlace) {
  TempDir dir;
  const std::string final_path = dir.file("deck.dat");
  BuildTemporary temporary(final_path, unit);
  EXPECT_EQ(known_end_on_open(temporary.path()), 0);
  EXPECT_EQ(known_end_on_open(temporary.path()), std::nullopt) << "only the first unit opened on it";
  temporary.rename_into_place();
  EXPECT_EQ(known_end_on_open(final_path), std::nullopt) << "under its final name others may write it";
  temporary.keep();
}

TEST(BuildTemporary, ASecondNameForAnExistingFileIsNotOurs) {
  TempDir dir;
  const std::string journal = dir.file("inplines.dat");
  write_file(journal, "a\n");
  const BuildTemporary linked(journal, unit, journal);
  EXPECT_EQ(known_end_on_open(linked.path()), std::nullopt);
  EXPECT_EQ(read_file(journal), "a\n");
}

TEST(BuildTemporary, ATemporaryRemovedIsForgotten) {
  TempDir dir;
  const std::string other_name = dir.file("other");
  {
    const BuildTemporary temporary(dir.file("deck.dat"), unit);
    // The same file under a name of another's, still there once the temporary is gone.
    ASSERT_EQ(::link(temporary.path().c_str(), other_name.c_str()), 0);
  }
  EXPECT_EQ(known_end_on_open(other_name), std::nullopt);
}

}  // namespace
}  // namespace ewdeck::tools
