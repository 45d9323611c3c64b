// One run's world: a fresh working directory with its line list, journal
// and model files, the environment the program gets, and the files it
// leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/files.h"
#include "e2e/support/process.h"
#include "e2e/support/records.h"

namespace e2e {

class Session {
 public:
  // HOME points at the working directory unless a test changes it; FORT1
  // and FORT10 are unset.
  Session() { env["HOME"] = dir.path(); }

  std::string path(const std::string& name) const { return dir.file(name); }
  void put(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }
  std::string get(const std::string& name) const { return read_file(path(name)); }
  bool has(const std::string& name) const { return file_exists(path(name)); }
  // Every file of the working directory and its bytes.
  std::map<std::string, std::string> files() const { return files_in(dir.path()); }
  // The name of every entry of the working directory, files and directories alike.
  std::set<std::string> names() const { return names_in(dir.path()); }

  void line_list(const std::vector<LineListEntry>& entries) const {
    std::vector<std::string> records;
    for (const auto& entry : entries) records.push_back(line_list_record(entry));
    put("fort.10", lines(records));
  }
  void journal(const std::vector<std::string>& records) const { put("inplines.dat", lines(records)); }

  RunResult run(const std::string& answers) const {
    RunOptions options;
    options.env = env;
    options.script = answers;
    return run(options);
  }
  RunResult run(RunOptions options) const {
    if (options.env.empty()) options.env = env;
    return run_ewdeck(dir.path(), options);
  }

  // Started with its console input held open, fed by the test (StartedRun).
  std::unique_ptr<StartedRun> start() const {
    RunOptions options;
    options.env = env;
    return std::make_unique<StartedRun>(dir.path(), options);
  }

  std::string deck() const { return get("fort.1"); }
  std::string journal() const { return get("inplines.dat"); }

  TempDir dir;
  std::map<std::string, std::string> env;
};

// Lines of our made-up line list, with the species index each code gives.
inline LineListEntry fe1_438() {
  LineListEntry e;
  e.wl = 438.3545;
  e.gflog = 0.200;
  e.code = 26.00;
  e.e = 11976.239;
  e.xj = 5.0;
  e.label = "a5F";
  e.ep = 34782.420;
  e.xjp = 5.0;
  e.labelp = "z5G";
  e.gammar = 8.05;
  e.gammas = -5.86;
  e.gammaw = -7.80;
  e.ref = "K88";
  e.lande = 1234;
  e.landeg = 1000;
  e.alpha = 0.250;
  return e;
}
inline constexpr int fe1_nelion = 151;

inline LineListEntry fe2_492() {
  LineListEntry e;
  e.wl = 492.3927;
  e.gflog = -1.320;
  e.code = 26.01;
  e.e = 23317.633;
  e.xj = 2.5;
  e.label = "a6S";
  e.ep = 43620.957;
  e.xjp = 2.5;
  e.labelp = "z6P";
  e.gammar = 8.49;
  e.gammas = -6.53;
  e.gammaw = -7.88;
  e.ref = "FW06";
  e.nblo = 1;
  e.nbup = 2;
  e.iso1 = 56;
  e.x1 = -0.057;
  e.iso2 = 54;
  e.x2 = -1.234;
  e.other1 = "blend 5s";
  e.other2 = "hfs";
  e.lande = 1500;
  e.landeg = 1333;
  e.isoshift = 12;
  e.alpha = 0.310;
  return e;
}
inline constexpr int fe2_nelion = 152;

inline LineListEntry ti1_498() {
  LineListEntry e;
  e.wl = 498.1731;
  e.gflog = 0.560;
  e.code = 22.00;
  e.e = 6842.962;
  e.xj = 5.0;
  e.label = "a5F";
  e.ep = 26910.707;
  e.xjp = 6.0;
  e.labelp = "y5G";
  e.gammar = 7.99;
  e.gammas = -6.05;
  e.gammaw = -7.61;
  e.ref = "MFW";
  e.alpha = 0.240;
  return e;
}
inline constexpr int ti1_nelion = 127;

// A normal end: status 0 and nothing on standard error.
inline void expect_clean_end(const RunResult& result) {
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace e2e
