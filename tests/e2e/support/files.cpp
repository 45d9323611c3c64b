/*
 * Reads and writes whole files as raw bytes and gathers a directory into a map, so that tests can
 * compare contents by plain string equality. A file or directory that cannot be opened throws
 * instead of passing for an empty one.
 */
#include "e2e/support/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2e {

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool file_exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::string lines(const std::vector<std::string>& records) {
  // The last record gets its line feed too: {"AB", "C"} gives "AB\nC\n", and no records give an
  // empty text.
  std::string text;
  for (const auto& record : records) text += record + "\n";
  return text;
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

}  // namespace e2e
