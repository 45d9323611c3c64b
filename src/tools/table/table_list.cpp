/*
 * Opens the list through open_line_list and writes a hint for one kind of failure, passing every
 * IoError on unchanged.
 */
#include "tools/table/table_list.h"

#include <cstdlib>

#include "textio/io_error.h"
#include "tools/line_list/list_file.h"

namespace ewdeck::tools {

std::string open_table_list(textio::Units& units, std::optional<std::string_view> file, std::ostream& err) {
  try {
    return open_line_list(units, file);
  } catch (const textio::IoError& error) {
    // A FORT10 that is set but empty still counts as named.
    if (!file && std::getenv("FORT10") == nullptr && error.number() == textio::ErrorNumber::file_not_found) {
      err << "ewdeck: no line list named, and no fort.10 here: name the list as the LIST operand or in FORT10\n";
    }
    throw;
  }
}

}  // namespace ewdeck::tools
