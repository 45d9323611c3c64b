// Line-list records and files for the tests of the line-list tools: a good
// 166-column record to plant faults in, and a temporary directory to hold
// the lists.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace line_list_fixture {

// WL 400.0000, GFLOG -1.234, CODE 26.01, ... ALPHA 0.242: every field set.
inline std::string good_record(std::string_view wl = "400.0000", std::string_view code = "26.01") {
  auto right = [](std::string_view text, std::size_t width) {
    return std::string(width - text.size(), ' ') + std::string(text);
  };
  auto left = [](std::string_view text, std::size_t width) {
    return std::string(text) + std::string(width - text.size(), ' ');
  };
  return right(wl, 11) + right("-1.234", 7) + right(code, 6) + right("12345.678", 12) + right("2.5", 5) + " " +
         left("a5D", 10) + right("34567.891", 12) + right("3.5", 5) + " " + left("z5F", 10) + right("8.12", 6) +
         right("-6.05", 6) + right("-7.61", 6) + left("K88", 4) + right("1", 2) + right("12", 2) + right("56", 3) +
         right("-0.057", 6) + right("2", 3) + right("0.125", 6) + left("other one", 10) + left("other two", 10) +
         right("1234", 5) + right("-567", 5) + right("-12", 6) + right("0.242", 6);
}

// `record` with `text` written over it from column `column` (from 1).
inline std::string planted(std::string record, std::size_t column, std::string_view text) {
  record.replace(column - 1, text.size(), text);
  return record;
}

inline std::string lines(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& record : records) bytes += record + '\n';
  return bytes;
}

// A fresh directory, removed with its files.
class Directory {
 public:
  Directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ewdeck-tools-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~Directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string put(std::string_view name, std::string_view bytes) const {
    const std::string path = file(name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return path;
  }

 private:
  std::string path_;
};

}  // namespace line_list_fixture
