// A subcommand run as a script runs it: the arguments after the program's
// name, the session's environment, and no answers to give.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "e2e/support/session.h"

namespace e2e {

// Standard input is /dev/null, as for a command in a pipeline or a cron job.
inline RunResult run_tool(const Session& s, std::vector<std::string> arguments) {
  RunOptions options;
  options.env = s.env;
  options.arguments = std::move(arguments);
  options.input = ConsoleInput::dev_null;
  return s.run(options);
}

// `subcommand` and then its arguments, standard input /dev/null.
inline RunResult run_tool(const Session& s, std::string subcommand, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{std::move(subcommand)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return run_tool(s, std::move(all));
}

// Standard input is an empty console script (a regular file with nothing in
// it), as a session given no answers reads it.
inline RunResult run_with(const Session& s, std::vector<std::string> arguments) {
  RunOptions options;
  options.env = s.env;
  options.arguments = std::move(arguments);
  return s.run(options);
}

}  // namespace e2e
