// A build that fails changes nothing: every failure a build can meet leaves
// the working directory byte for byte as it was, with the status and the
// messages that say why. And a table the build cannot read is named line by
// line, for build and answers alike.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/faults.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

RunResult run_with(const Session& s, std::vector<std::string> arguments, std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.env = s.env;
  for (const auto& [name, value] : env) options.env[name] = value;
  options.arguments = std::move(arguments);
  return s.run(options);
}

// The files of the directory, and a directory in it as its own files (a
// directory may stand where a build puts a file).
std::map<std::string, std::string> everything_in(const std::string& directory) {
  std::map<std::string, std::string> found;
  DIR* const listing = ::opendir(directory.c_str());
  if (listing == nullptr) throw std::runtime_error("cannot list " + directory);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      for (const auto& [inner, bytes] : everything_in(path)) found[name + "/" + inner] = bytes;
      found[name + "/"] = "";
    } else {
      found[name] = read_file(path);
    }
  }
  ::closedir(listing);
  return found;
}

// A directory a build can succeed in: the bundled sample's line list, model
// and night, and an earlier journal.
void sample(Session& s) {
  for (const char* name : {"lines.dat", "model.dat", "night.txt"}) {
    s.put(name, read_file(std::string(EWDECK_SOURCE_DIR) + "/examples/" + name));
  }
  s.put("inplines.dat", lines({"AVER" + std::string(76, ' ')}));
  s.env["FORT10"] = "lines.dat";
}

TEST(TableFailures, AFailedBuildLeavesEveryFileAsItWas) {
  struct Case {
    std::string name;
    // Changes the directory (or the environment) before the build.
    std::function<void(Session&, std::map<std::string, std::string>&)> prepare;
    int status;
    std::function<std::string(const Session&)> err;
  };
  const std::string stopped_at = "a session's search for this line stops with error 64 at ";
  const std::vector<Case> cases{
      {"row not found", [](Session& s, auto&) { s.put("night.txt", s.get("night.txt") + "600.0 0.01 5.0 26.00\n"); }, 1,
       [](const Session& s) {
         return s.path("night.txt") + ":18: error: no record of code 26.00 within 0.01 of 600.0 in " +
                s.path("lines.dat") + "; nearest of that code: record 12 at 532.4179 nm below\n" + s.path("night.txt") +
                ": 1 row not found; nothing written (--skip-missing builds the deck without them)\n";
       }},
      {"unreadable record before a match",
       [](Session& s, auto&) {
         std::string list = s.get("lines.dat");
         list.replace(list.find("26.00"), 5, "26.0x");
         s.put("lines.dat", list);
       },
       64,
       [&](const Session& s) {
         std::string expected;
         for (const int row : {6, 7, 9, 11, 12, 14, 16}) {
           expected += s.path("night.txt") + ':' + std::to_string(row) + ": error: " + stopped_at +
                       s.path("lines.dat") + ":1:19-24: CODE ' 26.0x': the letter x\n";
         }
         return expected + severe(64, "input conversion error, unit 10, file " + s.path("lines.dat"));
       }},
      {"no model file", [](Session& s, auto&) { ::unlink(s.path("model.dat").c_str()); }, 29,
       [](const Session& s) {
         return s.path("night.txt") + ":17: error: the model file 'model.dat' does not exist\n" + os_reason(ENOENT) +
                severe(29, "file not found, unit 3, file " + s.path("model.dat"));
       }},
      {"deck exists", [](Session& s, auto&) { s.put("fort.1", "an earlier deck\n"); }, 10,
       [](const Session& s) {
         return os_reason(EEXIST) + severe(10, "cannot overwrite existing file, unit 1, file " + s.path("fort.1"));
       }},
      {"no line list", [](Session&, auto& env) { env["FORT10"] = "none.dat"; }, 29,
       [](const Session& s) {
         return os_reason(ENOENT) + severe(29, "file not found, unit 10, file " + s.path("none.dat"));
       }},
      {"full disk at the deck's first record",
       [](Session& s, auto& env) {
         inject(env, Fault{"write", s.path(".fort.1.build-*"), 1, ENOSPC});
       },
       38,
       [](const Session& s) {
         return os_reason(ENOSPC) + severe(38, "error during write, unit 1, file " + s.path("fort.1"));
       }},
      {"full disk in the deck's model",
       [](Session& s, auto& env) {
         // A model long enough that the deck reaches its file in more than one write.
         std::string model = s.get("model.dat");
         const std::size_t title_end = model.find('\n', model.find("TITLE")) + 1;
         for (int i = 0; i < 300; ++i) model.insert(title_end, " ABUNDANCE CHANGE  3 -10.94  4 -10.64\n");
         s.put("model.dat", model);
         inject(env, Fault{"write", s.path(".fort.1.build-*"), 2, ENOSPC});
       },
       38,
       [](const Session& s) {
         return os_reason(ENOSPC) + severe(38, "error during write, unit 1, file " + s.path("fort.1"));
       }},
      {"full disk in the journal",
       [](Session& s, auto& env) {
         // The first write copies the old journal; the second sends the new entries.
         inject(env, Fault{"write", s.path(".inplines.dat.build-*"), 2, ENOSPC});
       },
       38,
       [](const Session& s) {
         return os_reason(ENOSPC) + severe(38, "error during write, unit 2, file " + s.path("inplines.dat"));
       }},
      // The steps that put the files in place, each refused in turn, an
      // older copy of the journal there: what came before is undone.
      {"deck's link refused",
       [](Session& s, auto& env) {
         s.put("inplines.dat~", "an older copy\n");
         inject(env, Fault{"link", s.path("fort.1"), 1, ENOSPC});
       },
       38,
       [](const Session& s) {
         return os_reason(ENOSPC) + severe(38, "error during write, unit 1, file " + s.path("fort.1"));
       }},
      {"journal's rename refused",
       [](Session& s, auto& env) {
         s.put("inplines.dat~", "an older copy\n");
         inject(env, Fault{"rename", s.path("inplines.dat"), 1, ENOSPC});
       },
       38,
       [](const Session& s) {
         return os_reason(ENOSPC) + severe(38, "error during write, unit 2, file " + s.path("inplines.dat"));
       }},
      // The copy takes the number after the older one: inplines.dat.~1~.
      // (A directory named like a copy is never in the way: the next number is free.)
      {"copy's rename refused",
       [](Session& s, auto& env) {
         s.put("inplines.dat~", "an older copy\n");
         inject(env, Fault{"rename", s.path("inplines.dat.~1~"), 1, ENOSPC});
       },
       38,
       [](const Session& s) {
         return os_reason(ENOSPC) + severe(38, "error during write, unit 2, file " + s.path("inplines.dat.~1~"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    sample(s);
    std::map<std::string, std::string> env;
    c.prepare(s, env);
    const auto before = everything_in(s.dir.path());
    const RunResult result = run_with(s, {"build", "night.txt"}, env);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, c.err(s));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(everything_in(s.dir.path()), before);
  }
}

// SIGINT, SIGTERM and SIGHUP as the build writes its temporaries or puts its
// files in place: the build ends by that signal, and the directory is as it
// was, with no temporary, no deck and the older copy of the journal.
TEST(TableFailures, ASignaledBuildLeavesEveryFileAsItWas) {
  struct Case {
    const char* call;
    const char* file;  // in the directory; a last '*' stands for a temporary's ending
    int at;
    int signal;
  };
  const Case cases[] = {
      {"open", ".inplines.dat.build-*", 1, SIGINT},    // the new journal being created
      {"write", ".inplines.dat.build-*", 1, SIGTERM},  // the old journal copied into it
      {"write", ".inplines.dat.build-*", 2, SIGHUP},   // the session's entries
      {"open", ".fort.1.build-*", 1, SIGTERM},         // the deck being created
      {"write", ".fort.1.build-*", 1, SIGINT},
      {"link", ".inplines.dat.~1~.build-*", 1, SIGHUP},  // the old journal's second name, its copy's to be
      {"link", "fort.1", 1, SIGINT},                     // the deck put in place
      {"rename", "inplines.dat", 1, SIGTERM},            // the new journal put in place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.file + " " + std::to_string(c.at));
    Session s;
    sample(s);
    s.put("inplines.dat~", "an older copy\n");
    std::map<std::string, std::string> env;
    Fault fault{c.call, s.path(c.file), c.at, 0};
    fault.signal = c.signal;
    inject(env, fault);
    const auto before = everything_in(s.dir.path());
    const RunResult result = run_with(s, {"build", "night.txt"}, env);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(everything_in(s.dir.path()), before);
  }
}

// A signal at the last step comes when the build is whole: it ends the run,
// and leaves what a build that was not signalled leaves.
TEST(TableFailures, ASignalAtTheLastStepLeavesTheWholeBuild) {
  Session plain;
  sample(plain);
  ASSERT_EQ(run_with(plain, {"build", "night.txt"}).exit_status, 0);
  Session s;
  sample(s);
  std::map<std::string, std::string> env;
  Fault fault{"rename", s.path("inplines.dat~"), 1, 0};
  fault.signal = SIGTERM;
  inject(env, fault);
  const RunResult result = run_with(s, {"build", "night.txt"}, env);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(s.files(), plain.files());
}

// A read of the list torn by a writer (the first record's code read as
// "2x.00", size and time unchanged) stops no row: the list is read again and
// the build writes what it writes from the list as it is.
TEST(TableFailures, ATornReadOfTheListIsReadAgain) {
  Session plain;
  sample(plain);
  ASSERT_EQ(run_with(plain, {"build", "night.txt"}).exit_status, 0);
  Session s;
  sample(s);
  std::map<std::string, std::string> env;
  Fault tear{"tear", s.path("lines.dat"), 1, 0};
  tear.byte = 20;
  inject(env, tear);
  const RunResult result = run_with(s, {"build", "night.txt"}, env);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(s.get("fort.1"), plain.get("fort.1"));
  EXPECT_EQ(s.get("inplines.dat"), plain.get("inplines.dat"));
}

TEST(TableFailures, AJournalInUseIsNotTouched) {
  Session s;
  sample(s);
  const auto before = s.files();
  const int held = ::open(s.path("inplines.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const RunResult result = run_with(s, {"build", "night.txt"});
  ::close(held);
  EXPECT_EQ(result.exit_status, 269 & 0xff);  // the operating system keeps the low eight bits
  EXPECT_EQ(result.err, os_reason(EWOULDBLOCK) +
                            severe(269, "Another process has this file locked for shared/exclusive use, unit 2, file " +
                                            s.path("inplines.dat")));
  EXPECT_EQ(s.files(), before);
}

TEST(TableFailures, TheBuiltDeckIsTheSampleSessionsAndTheOldJournalIsKept) {
  Session s;
  sample(s);
  const std::string old_journal = s.get("inplines.dat");
  const RunResult result = run_with(s, {"build", "night.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, s.path("night.txt") + ": 7 rows built, 0 skipped; deck " + s.path("fort.1") +
                            "; previous journal kept as " + s.path("inplines.dat~") + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(s.get("inplines.dat~"), old_journal);
  const auto files = s.files();
  EXPECT_EQ(files.size(), 6U);  // lines.dat, model.dat, night.txt, fort.1, inplines.dat, inplines.dat~

  // The same night in Angstrom, with its own columns, is the same deck.
  Session a;
  sample(a);
  a.put("night-angstrom.txt", read_file(std::string(EWDECK_SOURCE_DIR) + "/examples/night-angstrom.txt"));
  ASSERT_EQ(run_with(a, {"build", "night-angstrom.txt"}).exit_status, 0);
  EXPECT_EQ(a.deck(), s.deck());
  EXPECT_EQ(a.journal(), s.journal());

  // A second build stops on the deck it made.
  EXPECT_EQ(run_with(s, {"build", "night.txt"}).exit_status, 10);
  EXPECT_EQ(s.files(), files);
}

// Where the file system has no hard links, the old journal is copied before
// the new one takes its name.
TEST(TableFailures, TheOldJournalIsCopiedWhereItCannotBeLinked) {
  Session s;
  sample(s);
  const std::string old_journal = s.get("inplines.dat");
  std::map<std::string, std::string> env;
  inject(env, Fault{"link", s.path(".inplines.dat~.build-*"), 1, EPERM});
  const RunResult result = run_with(s, {"build", "night.txt"}, env);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(s.get("inplines.dat~"), old_journal);
  EXPECT_NE(s.get("inplines.dat"), old_journal);
  EXPECT_EQ(s.files().size(), 6U);
}

// A journal reached through a symbolic link stays a link, as a session
// writing through it leaves it: the file it leads to gets the new journal,
// the old one is kept beside the link. A build that fails there too leaves
// everything as it was.
TEST(TableFailures, AJournalThatIsALinkStaysALink) {
  Session plain;
  sample(plain);
  ASSERT_EQ(run_with(plain, {"build", "night.txt"}).exit_status, 0);
  for (const std::string target : {"journal.dat", "nights/journal.dat", "nights/../journal.dat"}) {
    SCOPED_TRACE(target);
    for (const bool failing : {false, true}) {
      Session s;
      sample(s);
      ASSERT_EQ(::mkdir(s.path("nights").c_str(), 0777), 0);
      const std::string old_journal = s.get("inplines.dat");
      ASSERT_EQ(::rename(s.path("inplines.dat").c_str(), s.path(target).c_str()), 0);
      ASSERT_EQ(::symlink(target.c_str(), s.path("inplines.dat").c_str()), 0);
      std::map<std::string, std::string> env;
      if (failing) inject(env, Fault{"rename", s.path("inplines.dat~"), 1, ENOSPC});
      const auto before = everything_in(s.dir.path());

      const RunResult result = run_with(s, {"build", "night.txt"}, env);

      struct stat info {};
      ASSERT_EQ(::lstat(s.path("inplines.dat").c_str(), &info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode));
      if (failing) {
        EXPECT_EQ(result.exit_status, 38);
        EXPECT_EQ(everything_in(s.dir.path()), before);
        continue;
      }
      ASSERT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(s.get(target), plain.get("inplines.dat"));
      EXPECT_EQ(s.get("inplines.dat~"), old_journal);
      EXPECT_EQ(s.get("fort.1"), plain.get("fort.1"));
      // Nothing else is made: the names are those before, the deck and the copy.
      std::vector<std::string> names;
      for (const auto& [name, bytes] : everything_in(s.dir.path())) names.push_back(name);
      std::vector<std::string> expected{"fort.1", "inplines.dat~"};
      for (const auto& [name, bytes] : before) expected.push_back(name);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
    }
  }
}

// A journal with a second name (a hard link) is rewritten in place, as a
// session writes it: both names still lead to the one file, which holds the
// new journal, and the copy is a file of its own. A build that fails there,
// halfway through the rewrite or after it, puts the old bytes back.
TEST(TableFailures, AJournalWithTwoNamesIsNotSplit) {
  Session plain;
  sample(plain);
  ASSERT_EQ(run_with(plain, {"build", "night.txt"}).exit_status, 0);
  struct Case {
    const char* name;
    const char* call;  // refused at its first concerning `file`; none when empty
    const char* file;
  };
  const Case cases[] = {
      {"built", "", ""},
      {"the rewrite refused", "write", "inplines.dat"},
      {"the copy's rename refused", "rename", "inplines.dat.~1~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    sample(s);
    s.put("inplines.dat~", "an older copy\n");  // never replaced: the old journal's copy is the next
    const std::string old_journal = s.get("inplines.dat");
    ASSERT_EQ(::link(s.path("inplines.dat").c_str(), s.path("other.dat").c_str()), 0);
    struct stat journal {};
    ASSERT_EQ(::stat(s.path("inplines.dat").c_str(), &journal), 0);
    std::map<std::string, std::string> env;
    const bool failing = *c.call != '\0';
    if (failing) inject(env, Fault{c.call, s.path(c.file), 1, ENOSPC});
    const auto before = everything_in(s.dir.path());

    const RunResult result = run_with(s, {"build", "night.txt"}, env);

    struct stat other {};
    ASSERT_EQ(::stat(s.path("other.dat").c_str(), &other), 0);
    struct stat after {};
    ASSERT_EQ(::stat(s.path("inplines.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, journal.st_ino);
    EXPECT_EQ(other.st_ino, journal.st_ino);
    EXPECT_EQ(other.st_nlink, 2U);
    if (failing) {
      EXPECT_EQ(result.exit_status, 38);
      EXPECT_EQ(everything_in(s.dir.path()), before);
      continue;
    }
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(s.get("inplines.dat"), plain.get("inplines.dat"));
    EXPECT_EQ(s.get("inplines.dat~"), "an older copy\n");
    EXPECT_EQ(s.get("inplines.dat.~1~"), old_journal);
    EXPECT_EQ(s.get("fort.1"), plain.get("fort.1"));
    EXPECT_EQ(s.files().size(), before.size() + 2);  // the deck and the copy
  }
}

// The journal keeps its permissions when it is replaced, and a build that
// writes nothing to it (no line, no PROF, AVER or CURV) leaves it alone, as a
// session does.
TEST(TableFailures, TheJournalIsReplacedOnlyWhenTheSessionWouldChangeIt) {
  Session s;
  sample(s);
  ASSERT_EQ(::chmod(s.path("inplines.dat").c_str(), 0640), 0);
  ASSERT_EQ(run_with(s, {"build", "night.txt"}).exit_status, 0);
  struct stat info {};
  ASSERT_EQ(::stat(s.path("inplines.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640U);

  Session quiet;
  sample(quiet);
  quiet.put("night.txt", "star HD 140283\nvtur 1.5\n");
  const auto before = quiet.files();
  const RunResult result = run_with(quiet, {"build", "night.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, quiet.path("night.txt") + ": 0 rows built, 0 skipped; deck " + quiet.path("fort.1") + "\n");
  auto after = quiet.files();
  EXPECT_EQ(after.erase("fort.1"), 1U);
  EXPECT_EQ(after, before);
  EXPECT_EQ(quiet.deck(), lines({card80("VTUR"), "    1 1.50", card80("END"), card80("STOP")}));
}

TEST(TableFailures, AnAnswerScriptThatCannotBeWrittenIsStatusFour) {
  Session s;
  sample(s);
  RunOptions options;
  options.env = s.env;
  options.arguments = {"answers", "night.txt"};
  options.output_path = "/dev/full";
  const RunResult result = s.run(options);
  EXPECT_EQ(result.exit_status, 4);
}

TEST(TableFailures, TableErrorsAreNamedByLine) {
  struct Case {
    std::string table;
    std::string errors;           // each "LINE: message", one a line
    std::string build_also = {};  // what only a build says besides, as "LINE: message"
  };
  const std::vector<Case> cases{
      {"prof\n438.3545 0.01 1 26\n", "1: the table has no star line (star NAME)\n"},
      {"star A\nstar B\n", "2: a second star line (the first is line 1)\n"},
      {"star\n", "1: star needs the star's name\n"},
      {"star A\nmodel m.dat\nmodel n.dat\n", "3: a second model line (the first is line 2)\n",
       "2: the model file 'm.dat' does not exist\n"},
      {"star A\n438.3545 0.01 1 26\n",
       "2: a measured line before any section: start one with vtur, prof, aver or curv\n"},
      {"star A\naver\nprof\n", "3: prof after aver: a session asks vtur, prof, aver, curv in that order\n"},
      {"star A\nprof\nvtur 1\n", "3: vtur after prof: a session asks vtur, prof, aver, curv in that order\n"},
      {"star A\ncurv 5 -1 0.5\ncurv 5 -1 0.5\n", "3: a second curv section: a session asks it once\n"},
      {"star A\nvtur\n", "2: vtur takes 1 to 3 velocities, not 0\n"},
      {"star A\nvtur 1 2 3 4\n", "2: vtur takes 1 to 3 velocities, not 4\n"},
      {"star A\nvtur 1 fast\n", "2: the velocity 'fast' is not a number a session would read\n"},
      {"star A\ncurv 5 -1\n", "2: curv takes NABLOG MINLOG DABLOG, 3 values, not 2\n"},
      {"star A\ncurv five -1 0.5\n", "2: NABLOG 'five' is not an integer a session would read\n"},
      {"star A\ncurv 5 -1 half\n", "2: DABLOG 'half' is not a number a session would read\n"},
      {"star A\nprof 438.3545 0.01 1 26\n", "2: prof takes no values; a measured line goes on a line of its own\n"},
      {"star A\nprof\n438.3545 0.01 1\n",
       "3: 3 columns where 4 belong: wavelength, tolerance, equivalent width, species code\n"},
      {"star A\nprof\n438.3545 0.01 1,5 26\n", "3: the equivalent width '1,5' is not a number a session would read\n"},
      {"star A\nprof\n438.3545 0.01 1 2*26\n", "3: the species code '2*26' is not a number a session would read\n"},
      {"star A\nprof\n438.3545 0.01 " + std::string(50, '9') + "x 26\n",
       "3: the equivalent width '" + std::string(40, '9') +
           "'... (51 characters) is not a number a session would read\n"},
      {"star A\nprof\nline 438.3545 0.01 1 26\n",
       "3: unknown keyword 'line'; keywords are star, vtur, prof, aver, curv, columns, tolerance, units, model\n"},
      {"star A\ncolumns wl ew code\nprof\n438.3545 1 26\n",
       "4: no tolerance: the columns have no tol and no tolerance line came before\n"},
      {"star A\ncolumns wl wl ew code\n", "2: the column wl is named twice\n"},
      {"star A\ncolumns wl tol ew\n", "2: columns needs wl, ew and code (tol may come from a tolerance line)\n"},
      {"star A\ncolumns wl tol ew cod\n",
       "2: unknown column 'cod'; columns are wl, tol, ew, code and - for one to skip\n"},
      {"star A\ntolerance\n", "2: tolerance takes one value, not 0\n"},
      {"star A\ntolerance narrow\n", "2: the tolerance 'narrow' is not a number a session would read\n"},
      {"star A\nunits A pm\n", "2: units are 'nm pm' (nanometre, picometre) or 'A mA' (Angstrom, milli-Angstrom)\n"},
      // Several errors: all named, in line order.
      {"prof\nprof\nx\n",
       "1: the table has no star line (star NAME)\n2: a second prof section: a session asks it once\n"
       "3: unknown keyword 'x'; keywords are star, vtur, prof, aver, curv, columns, tolerance, units, model\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Session s;
    sample(s);
    s.put("t.txt", c.table);
    const auto before = s.files();
    const auto named = [&](const std::string& messages) {
      std::string text;
      for (std::size_t at = 0; at < messages.size();) {
        const std::size_t end = messages.find('\n', at);
        const std::string line = messages.substr(at, end - at);
        const std::size_t colon = line.find(':');
        text += s.path("t.txt") + ':' + line.substr(0, colon) + ": error:" + line.substr(colon + 1) + '\n';
        at = end + 1;
      }
      return text;
    };
    const std::string expected = named(c.errors);
    // A build ends with its summary (its good rows are looked up too, and found).
    const auto errors = static_cast<std::size_t>(std::count(c.errors.begin(), c.errors.end(), '\n'));
    const std::string summary = named(c.build_also) + s.path("t.txt") + ": " + std::to_string(errors) +
                                (errors == 1 ? " table error" : " table errors") + "; nothing written\n";
    for (const char* command : {"build", "answers"}) {
      const RunResult result = run_with(s, {command, "t.txt"});
      EXPECT_EQ(result.exit_status, 3) << command;
      EXPECT_EQ(result.err, expected + (std::string(command) == "build" ? summary : "")) << command;
      EXPECT_EQ(result.out, "") << command;
      EXPECT_EQ(s.files(), before) << command;
    }
  }
}

}  // namespace
}  // namespace e2e
