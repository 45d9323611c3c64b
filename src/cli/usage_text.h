// The texts the command line prints without starting a session.
#pragma once

#include <string_view>

namespace ewdeck::cli {

inline constexpr std::string_view usage_line = "usage: ewdeck [-h | --help | --version]";

inline constexpr std::string_view help_text =
    "usage: ewdeck [-h | --help | --version]\n"
    "\n"
    "Builds the input deck of a line-analysis program from measured equivalent\n"
    "widths, asking its questions on the console.\n"
    "\n"
    "Without arguments, ewdeck runs an interactive session in the current\n"
    "directory: it writes the deck to fort.1 (or $FORT1), looks the measured\n"
    "lines up in the line list fort.10 (or $FORT10), copies in the model\n"
    "atmosphere file whose name is typed, and keeps a journal of the lines in\n"
    "inplines.dat for a later run to replay. An existing deck is never\n"
    "overwritten; remove the deck of a failed run before the next one.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "See ewdeck(1) for the questions, the file layouts and the exit statuses.\n";

}  // namespace ewdeck::cli
