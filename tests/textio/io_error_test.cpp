#include "textio/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ewdeck::textio {
namespace {

TEST(IoErrorReport, SevereLineNamesUnitAndPath) {
  const IoError error(ErrorNumber::file_not_found, 10, "/data/fort.10", ENOENT);
  EXPECT_EQ(format_io_report(error), std::string("ewdeck: ") + std::strerror(ENOENT) +
                                         "\newdeck: severe (29): file not found, unit 10, file /data/fort.10\n");
}

TEST(IoErrorReport, NoOperatingSystemLineWithoutErrno) {
  const IoError error(ErrorNumber::end_of_file, -3, "/dev/pts/3");
  EXPECT_EQ(format_io_report(error), "ewdeck: severe (24): end-of-file during read, unit -3, file /dev/pts/3\n");
}

TEST(IoErrorReport, BlankNameShowsUnknownAndTooManyFilesHasNoPlaceholders) {
  EXPECT_EQ(format_io_report(IoError(ErrorNumber::file_name_error, 3, std::string(unknown_path))),
            "ewdeck: severe (43): file name specification error, unit 3, file \"Unknown\"\n");
  EXPECT_EQ(format_io_report(IoError(ErrorNumber::too_many_open_files, 3, "/x")),
            "ewdeck: severe (603): too many open files\n");
}

// A typed model-file name can hold a NUL byte; the open refuses it (43), and
// the report must still show the whole name, not the part before the NUL.
TEST(IoErrorReport, PathWithNulByteIsShownWhole) {
  using namespace std::string_literals;
  const std::string path = "/data/mod\0el.dat"s;
  EXPECT_EQ(format_io_report(IoError(ErrorNumber::file_name_error, 3, path)),
            "ewdeck: severe (43): file name specification error, unit 3, file /data/mod\0el.dat\n"s);
}

}  // namespace
}  // namespace ewdeck::textio
