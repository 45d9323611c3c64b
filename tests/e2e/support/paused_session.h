// A session whose console is fed a piece at a time, so that a test can do
// something between two answers (change a file the run holds open) while the
// program waits at a question.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "e2e/support/process.h"

namespace e2e {

class PausedSession {
 public:
  PausedSession(const std::string& working_dir, const std::map<std::string, std::string>& env);
  ~PausedSession();  // kills a run still going
  PausedSession(const PausedSession&) = delete;
  PausedSession& operator=(const PausedSession&) = delete;

  // Types more answers.
  void send(const std::string& text);
  // Waits (at most `seconds`) until standard output holds `text` `times` times
  // in all: the program stands at that question. False on a timeout or when
  // the program ended first.
  bool wait_for(const std::string& text, int times, unsigned seconds = 20);
  // Ends the input, waits for the program and returns what it did.
  RunResult finish();

 private:
  bool read_some(int timeout_ms);

  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  TempDir capture_;
  std::string out_;
};

}  // namespace e2e
