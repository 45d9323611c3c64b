/*
 * Prepares a directory and a copy of the program so that a run can be made as another user, and
 * finds out in advance whether it can. The constructor does all the work and stops at the first
 * obstacle, leaving its reason in cannot_run_. A caller looks at cannot_run() before using
 * apply(), which hands the copy and the user to the run options. When we are not root, the user
 * stays unset and apply() changes nothing.
 */
#include "e2e/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace e2e {

namespace {

constexpr const char* user_name = "nobody";

enum ProbeStatus : int { reachable = 0, cannot_drop = 1, cannot_enter = 2, cannot_execute = 3 };

// Whether the dropped user can enter the working directory and execute the
// program, asked of a child that has dropped to that user.
int probe(uid_t uid, gid_t gid, const std::string& working_dir, const std::string& program) {
  const pid_t pid = fork();
  if (pid < 0) return cannot_drop;
  if (pid == 0) {
    // Groups go first and the user last: after setuid the child no longer has the right to change
    // its groups. _exit keeps it from running the parent's exit handlers or flushing its copied
    // output buffers.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(cannot_drop);
    if (chdir(working_dir.c_str()) != 0) _exit(cannot_enter);
    if (access(program.c_str(), X_OK) != 0) _exit(cannot_execute);
    _exit(reachable);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return cannot_drop;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : cannot_drop;
}

}  // namespace

UnprivilegedRun::UnprivilegedRun(const std::string& working_dir) {
  if (geteuid() != 0) return;  // the permissions already count for us
  if (chmod(working_dir.c_str(), 0777) != 0) {
    cannot_run_ = "cannot open " + working_dir + " to everyone";
    return;
  }

  const passwd* user = getpwnam(user_name);
  if (user == nullptr) {
    cannot_run_ = std::string("running as root, and there is no user \"") + user_name + "\" to drop to";
    return;
  }
  uid_ = user->pw_uid;
  gid_ = user->pw_gid;

  namespace fs = std::filesystem;
  program_dir_.emplace("/tmp");
  program_ = program_dir_->file("ewdeck");
  std::error_code error;
  fs::copy_file(EWDECK_BINARY, program_, error);
  // The directory needs its execute bit for the user to reach the copy, and the copy needs its own
  // to be run.
  if (error || chmod(program_dir_->path().c_str(), 0755) != 0 || chmod(program_.c_str(), 0755) != 0) {
    cannot_run_ = "cannot copy the program to " + program_;
    return;
  }

  switch (probe(*uid_, *gid_, working_dir, program_)) {
    case reachable:
      break;
    case cannot_drop:
      cannot_run_ = std::string("cannot drop to the user \"") + user_name + "\"";
      break;
    case cannot_enter:
      cannot_run_ = std::string("the user \"") + user_name + "\" cannot enter " + working_dir +
                    " (set TMPDIR to a directory everyone can enter)";
      break;
    default:
      cannot_run_ = std::string("the user \"") + user_name + "\" cannot execute " + program_;
      break;
  }
}

void UnprivilegedRun::apply(RunOptions& options) const {
  if (!uid_) return;
  options.program = program_;
  options.uid = uid_;
  options.gid = gid_;
}

}  // namespace e2e
