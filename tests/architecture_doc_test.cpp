// doc/ARCHITECTURE.md cannot rot silently: every file, folder and test it
// names exists, it names every header of src/, every link leads somewhere,
// and its table of layers holds every #include of src/ (a file of a layer
// includes only what the table says that layer may include, and every file
// of src/ belongs to a layer).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document_text.h"

namespace ewdeck::documents {
namespace {

constexpr std::string_view architecture = "doc/ARCHITECTURE.md";

struct Layer {
  std::string code;  // a folder of src/ (ending in '/') or one file
  std::vector<std::string> may_include;
};

std::vector<Layer> layers() {
  std::vector<Layer> found;
  for (const std::vector<std::string>& row :
       table_rows(read_source_file(architecture), "| code | what it holds | may include |")) {
    if (row.size() != 3 || code_spans(row[0]).size() != 1) continue;
    found.push_back(Layer{code_spans(row[0]).front(), code_spans(row[2])});
  }
  return found;
}

// The layer of a file of src/ (its path from the top): the row that names it
// most closely, the file itself or the deepest folder holding it.
const Layer* layer_of(const std::vector<Layer>& all, const std::string& file) {
  const Layer* best = nullptr;
  for (const Layer& layer : all) {
    const bool holds = layer.code.ends_with('/') ? file.starts_with(layer.code) : file == layer.code;
    if (holds && (best == nullptr || layer.code.size() > best->code.size())) best = &layer;
  }
  return best;
}

TEST(ArchitectureDoc, NamesOnlyFilesAndTestsThatExist) {
  EXPECT_EQ(unknown_names(architecture), std::vector<std::string>{});
}

// The list of what each file is for names every header, so a new one is
// described where a maintainer looks for it.
TEST(ArchitectureDoc, NamesEveryHeaderOfSrc) {
  const std::vector<std::string> lines = prose_lines(read_source_file(architecture));
  std::set<std::string> named;
  for (const std::string& line : lines) {
    for (const std::string& span : code_spans(line)) named.insert(span);
  }
  std::size_t headers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir / "src")) {
    if (entry.path().extension() != ".h") continue;
    ++headers;
    const std::string header = std::filesystem::relative(entry.path(), source_dir).string();
    EXPECT_TRUE(named.contains(header)) << header;
  }
  EXPECT_GT(headers, 50U);
}

TEST(ArchitectureDoc, EveryLinkLeadsToAFileOrAHeading) {
  EXPECT_EQ(broken_links(architecture), std::vector<std::string>{});
}

TEST(ArchitectureDoc, TheLayersHoldEveryInclude) {
  const std::vector<Layer> all = layers();
  ASSERT_GE(all.size(), 5U);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir / "src")) {
    if (!entry.is_regular_file() || (entry.path().extension() != ".h" && entry.path().extension() != ".cpp")) continue;
    const std::string file = std::filesystem::relative(entry.path(), source_dir).string();
    ++files;
    const Layer* layer = layer_of(all, file);
    if (layer == nullptr) {
      ADD_FAILURE() << file << " is in no layer of the table";
      continue;
    }
    std::istringstream lines(read_source_file(file));
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("#include \"")) continue;
      const std::string included = line.substr(10, line.find('"', 10) - 10);
      bool allowed = false;
      for (const std::string& may : layer->may_include) allowed = allowed || included.starts_with(may);
      EXPECT_TRUE(allowed) << file << " (" << layer->code << ") includes " << included;
    }
  }
  EXPECT_GT(files, 50U);
}

}  // namespace
}  // namespace ewdeck::documents
