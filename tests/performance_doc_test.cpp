// doc/performance.md explains how each pass over a list is cut up and kept
// cheap with the figures of the code: the tuning constants of the duplicate
// check, of the pieces and of the threads. The user's documents give the
// thread figures and the duplicate check's memory too. A constant changed
// without its documents fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deck/line_search.h"
#include "document_text.h"
#include "textio/record_pass.h"
#include "textio/record_scan.h"
#include "tools/check/duplicate_records.h"
#include "tools/check/order_sample.h"
#include "tools/check/ordered_duplicates.h"
#include "tools/check/piece_duplicates.h"
#include "tools/convert/extract_reader.h"
#include "tools/table/table_pass.h"

namespace ewdeck::documents {
namespace {

// The text with each line break and the indentation after it as one blank,
// so that a phrase may wrap, inside a list item too.
std::string one_line(std::string_view text) {
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n') {
      line += text[at];
      continue;
    }
    line += ' ';
    while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
  }
  return line;
}

// 50000000 as the documents write it: 50,000,000.
std::string with_commas(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

const std::string threads = std::to_string(textio::ScanOptions::max_scan_threads);
const std::string parallel_mib = std::to_string(textio::ScanOptions::default_parallel_bytes >> 20);

TEST(PerformanceDoc, GivesTheFiguresOfTheCode) {
  const std::string doc = one_line(read_source_file("doc/performance.md"));
  for (const std::string& said : {
           "(up to " + std::to_string(tools::PieceDuplicates::outlier_limit) + " in a piece,",
           "more than " + std::to_string(tools::OrderedDuplicates::group_limit) + " codes at one wavelength",
           "an index point every " + with_commas(tools::PieceDuplicates::index_interval) + " records,",
           "A list of " + std::to_string(tools::order_sample_bytes >> 20) + " MiB or more",
           std::to_string(tools::order_samples) + " records spread through it",
           "at most " + std::to_string(textio::max_pass_pieces) + " pieces",
           "regular file of " + parallel_mib + " MiB or more",
           "; at most " + threads + ")",
           "its own " + std::to_string(textio::scan_block >> 10) + " KiB block",
           "each chunk 1 / (" + std::to_string(textio::ScanOptions::chunk_share) +
               " x the threads) of the bytes not yet cut",
           "none under " + std::to_string(textio::ScanOptions::default_least_chunk_bytes >> 20) + " MiB",
           std::to_string(sizeof(tools::DuplicateRecords::Entry)) + " bytes a record",
           "in chunks of " + with_commas(tools::DuplicateRecords::chunk_entries) + " entries",
           "into " + with_commas(tools::DuplicateRecords::buckets) + " buckets by a hash",
           "looked through in " + std::to_string(tools::DuplicateRecords::bucket_shares) + " shares",
           "in blocks of " + with_commas(tools::DuplicateRecords::carved_block_entries) + " entries",
           "extracts of " + with_commas(tools::parallel_extract_lines) + " lines or more",
           "in stretches of " + with_commas(tools::table_stretch_records) + ", the first " +
               std::to_string(tools::table_sample_records) + " of each",
       }) {
    EXPECT_NE(doc.find(said), std::string::npos) << said;
  }
}

// The same thread figures in the README's performance section and in the
// manual page, and the duplicate check's memory for the most records a
// search reads in the README's section on check.
TEST(PerformanceDoc, TheUsersDocumentsGiveTheSameFigures) {
  const std::string readme = one_line(read_source_file("README.md"));
  const std::string manual = one_line(read_source_file("doc/ewdeck.1"));
  for (const std::string* text : {&readme, &manual}) {
    EXPECT_NE(text->find("regular file of " + parallel_mib + " MiB or more"), std::string::npos);
    EXPECT_NE(text->find("(at most " + threads + ")"), std::string::npos);
  }
  constexpr std::uint64_t entry = sizeof(tools::DuplicateRecords::Entry);
  const std::uint64_t most_mb = entry * static_cast<std::uint64_t>(deck::max_records_per_search) / 1'000'000;
  EXPECT_NE(readme.find(std::to_string(entry) + " bytes for each record it reads out of order: at most " +
                        std::to_string(most_mb) + " MB for the " +
                        with_commas(static_cast<std::uint64_t>(deck::max_records_per_search)) + " records"),
            std::string::npos);
}

TEST(PerformanceDoc, NamesOnlyFilesAndTestsThatExist) {
  EXPECT_EQ(unknown_names("doc/performance.md"), std::vector<std::string>{});
}

TEST(PerformanceDoc, EveryLinkLeadsToAFileOrAHeading) {
  EXPECT_EQ(broken_links("doc/performance.md"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ewdeck::documents
