// Small file helpers for fixtures: everything is bytes, nothing is trimmed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

void write_file(const std::string& path, const std::string& bytes);
// The whole file; throws when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Every file of a directory by name, with its bytes.
std::map<std::string, std::string> files_in(const std::string& directory);

// Each record followed by a line feed, the way the program writes records.
std::string lines(const std::vector<std::string>& records);

}  // namespace e2e
