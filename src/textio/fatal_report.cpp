#include "textio/fatal_report.h"

namespace ewdeck::textio {

int report_io_error(const IoError& error, Units& units) noexcept {
  units.close_all_quietly();
  return static_cast<int>(error.number());
}

}  // namespace ewdeck::textio
