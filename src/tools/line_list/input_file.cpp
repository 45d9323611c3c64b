#include "tools/line_list/input_file.h"

#include "tools/line_list/diagnostics.h"

namespace ewdeck::tools {

std::string open_input_file(textio::Units& units, int unit, std::string_view file) {
  textio::OpenRequest request;
  request.number = unit;
  request.name = file;
  request.status = textio::FileStatus::old_file;
  request.read_only = true;
  units.open_unit(request);
  return shown_path(units.find(unit)->path);
}

}  // namespace ewdeck::tools
