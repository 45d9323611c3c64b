/*
 * Turns an errno value into the report's reason line, using strerror's text.
 */
#include "e2e/support/console.h"

#include <cstring>

namespace e2e {

std::string os_reason(int error_number) { return std::string("ewdeck: ") + std::strerror(error_number) + "\n"; }

}  // namespace e2e
