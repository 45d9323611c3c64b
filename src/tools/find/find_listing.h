// How `ewdeck find` prints the records it lists: the lines of its text
// table, or the same rows as data (--format csv, json).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "deck/run_state.h"
#include "tools/listing/listing_format.h"
#include "tools/listing/listing_writer.h"

namespace ewdeck::tools {

// The heading of the text listing, without its line feed.
std::string listing_header();

// One record as a line of the text listing, without its line feed: a mark
// ("*" for the record a session takes), the record number and the fields
// that tell lines apart, each edited from its exact binary value.
std::string listing_line(std::string_view mark, std::uint64_t record, const deck::RunState& s);

// Where the listing goes. As text every line is written as it is; as data
// the heading becomes the header of the data (a column "taken", true for the
// record marked *, then the heading's names) and each row a row of it, its
// cells the text line's columns trimmed, so that a number holds the digits
// the text shows. Everything else find says (the summary, the deck record,
// the stop) goes to standard output with the text and to standard error
// with data: said().
class FindListing {
 public:
  FindListing(std::ostream& out, std::ostream& err, ListingFormat format);

  // Lines of the listing, each ended by a line feed.
  void write(std::string_view lines);
  // One line of the listing, without its line feed.
  void line(std::string_view line);
  std::ostream& said() noexcept { return data_ ? err_ : out_; }
  // The end of the listing: an empty one as data is its header alone.
  void finish();

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::optional<ListingWriter> data_;
  std::string header_;  // the text heading, which as data is not a row
};

}  // namespace ewdeck::tools
