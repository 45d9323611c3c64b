/*
 * Writes, reads, lists and dates files as plain bytes, and keeps a temporary directory for as long
 * as its TempDir object lives. Failures to open, list or date come out as exceptions, while the
 * destructor of TempDir swallows them so that cleaning up can't end a test. TempDir::put goes
 * through write_file, and files_in goes through read_file, so both share the same binary handling.
 */
#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// lstat looks at the name itself and does not follow a symbolic link, so a link whose target is
// gone still counts as existing.
bool file_exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::map<std::string, std::string> files_in(const std::string& directory) {
  std::map<std::string, std::string> files;
  DIR* const dir = ::opendir(directory.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot list " + directory);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    files[name] = read_file(directory + "/" + name);
  }
  ::closedir(dir);
  return files;
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

void date_back(const std::string& path, int seconds) {
  // utimensat takes the access time first and the modification time second; both get the same
  // moment.
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot date " + path);
}

std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& record : records) text += record + "\n";
  return text;
}

namespace {

std::string make_temp_dir(const std::string& parent) {
  // mkdtemp writes the name it chose over the six X's, so it needs a string it may change.
  std::string pattern = parent + "/ewdeck-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The program makes names absolute from getcwd, which never shows symbolic
  // links; resolve them here too.
  return std::filesystem::canonical(pattern).string();
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) : path_(make_temp_dir(parent)) {}

TempDir::~TempDir() {
  // The error_code overloads report instead of throwing. Permissions come first because entries
  // can't be removed from a directory its owner may not write to or search.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::put(std::string_view name, std::string_view bytes) const {
  std::string path = file(name);
  write_file(path, bytes);
  return path;
}

}  // namespace test_support
