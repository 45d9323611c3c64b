#include "textio/units.h"

// Work in progress: only what the skeleton needs to link.
namespace ewdeck::textio {

Units::Units(int console_input_fd, int console_output_fd)
    : console_input_fd_(console_input_fd), console_output_fd_(console_output_fd) {}
Units::~Units() = default;
int Units::end_run() { return 0; }
void Units::close_all_quietly() noexcept {}

}  // namespace ewdeck::textio
