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
};
CreatedTemporary create_build_temporary(const std::string& final_path, int unit);

// A temporary that is removed again unless it was put in place.
class BuildTemporary {
 public:
  BuildTemporary(std::string final_path, int unit);
  ~BuildTemporary();
  BuildTemporary(const BuildTemporary&) = delete;
  BuildTemporary& operator=(const BuildTemporary&) = delete;

  const std::string& path() const noexcept { return path_; }
  const std::string& final_path() const noexcept { return final_path_; }
  int unit() const noexcept { return unit_; }

  // Gives the new file its final name without ever replacing a file there:
  // error 10 when one has appeared since the build began.
  void link_into_place();
  // Renames the new file over its final name.
  void rename_into_place();
  // Removes the temporary now.
  void remove() noexcept;

 private:
  BuildTemporary(std::string final_path, int unit, CreatedTemporary created);
  void release() noexcept;  // the temporary is no longer this build's to remove

  std::string final_path_;
  int unit_;
  std::string path_;
  int fd_ = -1;
  bool present_ = true;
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

// Puts the new journal in place when it differs from the old one, keeping an
// old non-empty journal as JOURNAL~; returns the path it was kept under.
std::optional<std::string> replace_journal(BuildTemporary& new_journal, bool journal_existed);

// Whether a file of that name exists (a dangling symbolic link counts).
bool file_exists(const std::string& path);

}  // namespace ewdeck::tools
