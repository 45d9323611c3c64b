// The files of examples/ in the source tree: the list, model, tables and
// session a user is shown first, read as the tests' sample data.
#pragma once

#include <string>

#include "e2e/support/files.h"

namespace e2e {

// One of them by name, byte for byte.
inline std::string example(const std::string& name) {
  return read_file(std::string(EWDECK_SOURCE_DIR) + "/examples/" + name);
}

}  // namespace e2e
