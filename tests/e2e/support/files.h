// The working directory's files, with the helpers the unit tests share,
// under the names the end-to-end tests use.
#pragma once

#include "support/files.h"

namespace e2e {

using test_support::file_exists;
using test_support::files_in;
using test_support::lines;
using test_support::names_in;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

}  // namespace e2e
