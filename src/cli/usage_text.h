// The texts the command line prints without starting a session.
#pragma once

#include <string_view>

namespace ewdeck::cli {

inline constexpr std::string_view usage_line =
    "usage: ewdeck [-h | --help | --version | check [FILE] | find WAVELENGTH TOLERANCE CODE [FILE] | "
    "find --table MEASURED [FILE] | build [--skip-missing] TABLE [LIST] | answers TABLE]";

inline constexpr std::string_view help_text =
    "usage: ewdeck [-h | --help | --version]\n"
    "       ewdeck check [FILE]\n"
    "       ewdeck find WAVELENGTH TOLERANCE CODE [FILE]\n"
    "       ewdeck find --table MEASURED [FILE]\n"
    "       ewdeck build [--skip-missing] TABLE [LIST]\n"
    "       ewdeck answers TABLE\n"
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
    "The line-list tools read the line list FILE (by default the session's:\n"
    "$FORT10 or fort.10) exactly as a session's search does, and write no file.\n"
    "\n"
    "  check          names every record the search could not read, as\n"
    "                 FILE:RECORD:COLUMNS: FIELD: 'TEXT': reason, and warns of\n"
    "                 records no search can return, short or long records and a\n"
    "                 last line without a line feed; exit 1 if any record is\n"
    "                 unreadable\n"
    "  find           lists every record matching the measured line, marks the\n"
    "                 one a session takes (*) and shows its deck record; exit 1\n"
    "                 if none matches, 64 if the search stops on a bad record\n"
    "  find --table   the dry run of a table of measured lines (wavelength,\n"
    "                 tolerance, equivalent width, code per row; # comments):\n"
    "                 whether a session finds each; exit 1 if one is not found\n"
    "\n"
    "A TABLE holds a night's measured lines: star NAME; the sections vtur V1..,\n"
    "prof, aver, curv N MIN D, each followed by its lines (WL TOL EW CODE); and\n"
    "columns, tolerance T, units nm pm | units A mA, model NAME (see ewdeck(1)).\n"
    "\n"
    "  build          writes the deck and journal a session writes for TABLE,\n"
    "                 after checking every line against the list LIST in one\n"
    "                 pass; writes nothing if a line is not found (exit 1) or a\n"
    "                 table line is wrong (exit 3); an old journal is kept as\n"
    "                 inplines.dat~\n"
    "                 --skip-missing leaves the lines not found out instead\n"
    "  answers        prints the answers a session needs for TABLE, one a line,\n"
    "                 every line of it (it does not read the list)\n"
    "\n"
    "Examples:\n"
    "  ewdeck check lines.dat\n"
    "  ewdeck find 438.3545 0.001 26.00\n"
    "  ewdeck find --table night.txt lines.dat\n"
    "  ewdeck build night.txt lines.dat\n"
    "  ewdeck answers night.txt > answers.txt\n"
    "\n"
    "See ewdeck(1) for the questions, the file layouts and the exit statuses.\n";

}  // namespace ewdeck::cli
