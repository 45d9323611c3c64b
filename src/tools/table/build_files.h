// The files of a build, written so that a build that fails changes nothing:
// the deck and the journal are written to temporaries beside their final
// names and put in place only once the deck is complete; the deck never
// overwrites a file, and a journal that is replaced is kept.
#pragma once

#include <optional>
#include <string>

namespace ewdeck::tools {

// Creates a new, empty temporary in the directory of `final_path` and returns
// its path, named ".NAME.build-PID-N" so that a leftover shows whose it is.
// Created as the session creates its files (mode 0666 less the file-creation
// mask). Failures are reported as IoError on `unit`, naming `final_path`.
// Every temporary of a build is made here, and registered as a leftover that
// a fatal error or a signal removes. The file stays open on the returned
// descriptor until it is kept or removed, so its inode stays its own.
struct CreatedTemporary {
  std::string path;
  int fd = -1;
  bool linked = false;  // a second name for an existing file, not a new file
};
CreatedTemporary create_build_temporary(const std::string& final_path, int unit);

// A temporary that is removed again unless it was put in place.
class BuildTemporary {
 public:
  BuildTemporary(std::string final_path, int unit);
  // A temporary holding the file at `existing`: a second name for it (a hard
  // link), or a copy of it where the file system has no hard links.
  BuildTemporary(std::string final_path, int unit, const std::string& existing);
  ~BuildTemporary();
  BuildTemporary(const BuildTemporary&) = delete;
  BuildTemporary& operator=(const BuildTemporary&) = delete;

  const std::string& path() const noexcept { return path_; }
  const std::string& final_path() const noexcept { return final_path_; }
  int unit() const noexcept { return unit_; }
  // Whether the temporary still has its name (not yet put in place or removed).
  bool present() const noexcept { return present_; }

  // Gives the new file its final name without ever replacing a file there:
  // error 10 when one has appeared since the build began. Until kept, the
  // final name is this build's to remove (take_back, a fatal error, a signal).
  void link_into_place();
  // Takes back the final name link_into_place or rename_into_place gave, if it still names this file.
  void take_back() noexcept;
  // The file put in place is the build's result: nothing removes it any more.
  void keep() noexcept;
  // Renames the new file over its final name; until kept, take_back
  // removes that name again if it still names this file.
  void rename_into_place();
  // Renames the temporary to `path` instead (to undo a rename of the file it holds).
  bool rename_to(const std::string& path) noexcept;
  // Removes the temporary now.
  void remove() noexcept;
  // Leaves the temporary as it is, no longer this build's to remove.
  void release() noexcept;

 private:
  BuildTemporary(std::string final_path, int unit, CreatedTemporary created);

  std::string final_path_;
  int unit_;
  std::string path_;
  int fd_ = -1;
  bool present_ = true;
  bool linked_ = false;  // a second name for an existing file
  bool placed_ = false;  // the final name is this build's, put in place and not yet kept
};

// The exclusive lock a run holds on an existing journal, so that two runs
// never write one journal; none when there is no journal yet. Refused: error
// 269 on unit 2.
class JournalLock {
 public:
  explicit JournalLock(const std::string& journal_path);
  ~JournalLock();
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;

  bool journal_exists() const noexcept { return fd_ >= 0; }
  // Whether the journal may be written (a session fails at its first journal write otherwise).
  bool writable() const noexcept { return writable_; }

 private:
  int fd_ = -1;
  bool writable_ = true;
};

// Fills the new journal with the old one's records and mode: a run that
// writes nothing to its journal leaves it as it was, one that writes replaces
// it from its first record, exactly as with the file itself.
void copy_journal(const std::string& journal_path, const BuildTemporary& new_journal);

// Puts a build's deck and journal in place as one change: the deck is linked
// to its name (never replacing a file), the new journal renamed over the old
// one when it differs from it, an old non-empty journal kept as JOURNAL~.
// Returns the path the old journal was kept under. A failure at any step
// undoes the steps before it, so that the directory is as it was: the deck
// never stands beside the old journal, and a copy already under JOURNAL~ is
// replaced only by the last step, which either happens whole or not at all.
// SIGINT, SIGTERM and SIGHUP are held meanwhile: one that comes before the
// last step undoes the steps made, as a failure does, and then ends the run.
// `journal` is the journal's name, new_journal's final path the file it
// leads to (journal_target); the old journal is kept beside the name.
std::optional<std::string> put_in_place(BuildTemporary& new_deck, BuildTemporary& new_journal, bool journal_existed,
                                        const std::string& journal);

// The file a name leads to through symbolic links, as a session opening the
// name writes it: a build renames its new journal over that file, so that a
// journal reached through a link stays a link and its target gets the new
// journal. The name itself when it is not a link (or a link that cannot be
// read); a dangling link leads to the file it would create.
std::string journal_target(const std::string& journal);

// Whether a file of that name exists (a dangling symbolic link counts).
bool file_exists(const std::string& path);

}  // namespace ewdeck::tools
