// Files of a test's working directory, for the unit tests and the end-to-end
// tests alike: everything is bytes, nothing is trimmed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

void write_file(const std::string& path, std::string_view bytes);
// The whole file; throws when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Every file of a directory by name, with its bytes.
std::map<std::string, std::string> files_in(const std::string& directory);
// The name of every entry of a directory, files and directories alike.
std::set<std::string> names_in(const std::string& directory);
// Dates the file `seconds` back: a reader waits for a file written just now
// to settle, and a test that writes many lists has no time to wait.
void date_back(const std::string& path, int seconds);

// Each record followed by a line feed, the way the program writes records.
std::string lines(const std::vector<std::string>& records);

// A fresh directory from mkdtemp, removed with everything in it on
// destruction. path() is the directory as getcwd reports it, so messages
// that show absolute paths can be predicted.
class TempDir {
 public:
  TempDir();
  // A directory under `parent` instead of the system's temporary directory.
  explicit TempDir(const std::string& parent);
  // Given back its owner's permissions first, in case a test took them.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The absolute name of an entry inside the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes the file and gives its absolute name.
  std::string put(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

}  // namespace test_support
