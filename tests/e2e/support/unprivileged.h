// Runs the program as an unprivileged user when the tests run as root, who
// may read and write any file: without the drop, a test of file permissions
// would prove nothing.
#pragma once

#include <optional>
#include <string>

#include "e2e/support/process.h"

namespace e2e {

class UnprivilegedRun {
 public:
  // When we are root: opens `working_dir` to everyone and copies the program
  // into a directory under /tmp that the user "nobody" can reach, since the
  // build tree may lie in a directory only its owner can enter.
  explicit UnprivilegedRun(const std::string& working_dir);

  // Why the run cannot be made here (the reason for a skip), or empty.
  const std::string& cannot_run() const { return cannot_run_; }

  // Points the options at the copy and the user; nothing to do when we are not root.
  void apply(RunOptions& options) const;

 private:
  std::optional<TempDir> program_dir_;
  std::string program_;
  std::optional<uid_t> uid_;
  std::optional<gid_t> gid_;
  std::string cannot_run_;
};

}  // namespace e2e
