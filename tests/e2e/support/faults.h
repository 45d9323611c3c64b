// One refused system call, injected into the program by the interposition
// library that the test build makes (see tests/faults/).
#pragma once

#include <map>
#include <string>

namespace e2e {

struct Fault {
  // open, read, write, close, truncate, seek, lock (fcntl or flock), rename, link, tear, or touch (the read succeeds
  // and the file then has a new modification time, as if written again meanwhile)
  std::string call;
  std::string path;  // the absolute name of the file it concerns (for rename and link, the new name)
  int at = 1;        // the n-th such call on that file
  int error = 0;     // the errno it fails with
  long byte = 0;     // tear: the byte of what the read got that reads as 'x' (the read succeeds)
  int signal = 0;    // when set, the call raises this signal instead of failing, then goes on
};

// Adds what loads the library with this fault to a child's environment.
void inject(std::map<std::string, std::string>& env, const Fault& fault);

// A signal raised at a chosen point of the child's run, as a kill or an
// interrupt arrives there.
struct SignalAt {
  std::string call;  // write, truncate, rename or link (rename and link: the new name)
  std::string path;  // as for Fault
  int at = 1;        // just before the n-th such call on that file
  int signal = 0;
};

// Adds what loads the library with this signal to a child's environment.
void inject(std::map<std::string, std::string>& env, const SignalAt& signal);

// The same, but the chosen call is never made: the process is killed
// (SIGKILL) just before it, as by a crash or kill -9 (`error` is unused).
void inject_kill(std::map<std::string, std::string>& env, const Fault& fault);

// The same, but the chosen call is made after the file `from` has been
// renamed over the fault's path (`error` is unused): another process
// replacing the file just before that call.
void inject_rename(std::map<std::string, std::string>& env, const Fault& fault, const std::string& from);

// Adds what loads the library to record every write and truncation the
// child makes into the file `trace` (the format is the library's).
void trace_writes(std::map<std::string, std::string>& env, const std::string& trace);

}  // namespace e2e
