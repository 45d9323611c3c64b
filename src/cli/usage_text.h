// The texts the command line prints without starting a session: the pieces
// of the general help, and each subcommand's own help. The general help's
// list of subcommands is made from the subcommand table (subcommands.h).
#pragma once

#include <string_view>

namespace ewdeck::cli {

// general_help puts "usage: " in front and a line feed behind. Those seven characters match the
// seven blanks of the margin before the subcommand forms, so every "ewdeck" starts in the same
// column. top_level_usage spells the same options out by itself, so a new top-level option has to
// be added in both places.
inline constexpr std::string_view top_level_synopsis = "ewdeck [-h | --help | --version]";

// general_help sets a blank line before this text and another after it, so the text starts with
// words and ends with a single line feed. The rule on numbers matters to find, whose plain form
// takes three of them as operands: without it a word such as -26.01 would look like an option.
inline constexpr std::string_view help_introduction =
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
    "  -h, --help     print this help and exit; after a subcommand, its help\n"
    "      --version  print the version and exit\n"
    "  --             end the options: every argument after it is an operand\n"
    "\n"
    "Options may come before or after the operands. A word that reads as a\n"
    "number, such as -26.01, is an operand.\n";

// Ends with one line feed and no blank line, because general_help goes straight on with the rows.
// The rows come from the name and summary of each Subcommand, so a new subcommand appears under
// this heading without a change here.
inline constexpr std::string_view help_subcommands_heading =
    "Subcommands (ewdeck help SUBCOMMAND, or SUBCOMMAND --help, tells more):\n";

// Starts with a line feed because the last subcommand row ends with only one, and closes the help
// by itself, as general_help adds nothing behind it. The examples have to fit the operand counts
// of the table: find 438.3545 0.001 26.00 gives the plain form its fewest, three, and leaves the
// list to the default, while find --table night.txt lines.dat uses both of its two.
inline constexpr std::string_view help_closing =
    "\n"
    "A TABLE holds a night's measured lines: star NAME; the sections vtur V1..,\n"
    "prof, aver, curv N MIN D, each followed by its lines (WL TOL EW CODE); and\n"
    "columns, tolerance T, units nm pm | units A mA, model NAME (see ewdeck(1)).\n"
    "\n"
    "Examples:\n"
    "  ewdeck check lines.dat\n"
    "  ewdeck find 438.3545 0.001 26.00\n"
    "  ewdeck find --table night.txt lines.dat\n"
    "  ewdeck build night.txt lines.dat\n"
    "  ewdeck answers night.txt lines.dat > answers.txt\n"
    "  ewdeck convert -o lines.dat extract.txt\n"
    "\n"
    "See ewdeck(1) for the questions, the file layouts and the exit statuses.\n";

// general_help pads the name to 17 columns, sets the summary behind it and starts each further
// line with 17 blanks. The second line here has 59 characters and so ends in column 76; the limit
// of 62 keeps a row within 79. A summary carries no line feed at its end, because general_help
// adds one and a second would leave a line of blanks in the list.
inline constexpr std::string_view check_summary =
    "names every record of the line list that a session's\n"
    "search cannot read, and warns of records that will surprise";

// The usage line repeats by hand the synopsis in the subcommand table, which subcommand_usage
// prints after a usage error, so the two have to be changed together. The status for standard
// output comes from run_tool, not from the check: a failed flush at the end replaces the 0 or 1
// the tool returned. When an IoError ends the run, its report gives the status instead, even if
// the flush fails as well.
inline constexpr std::string_view check_help =
    "usage: ewdeck check [FILE]\n"
    "\n"
    "Reads the line list FILE (by default $FORT10 or fort.10) once, exactly as\n"
    "a session's search reads it, and writes no file. On standard error it\n"
    "names every record the search cannot read,\n"
    "  FILE:RECORD:FIRST-LAST: error: FIELD 'TEXT': reason\n"
    "and warns of what is legal but will surprise,\n"
    "  FILE:RECORD: warning: ...\n"
    "a record no search can return, a NaN WL or CODE, a record shorter than\n"
    "160 or longer than 166 columns, an end-of-file mark, records beyond those\n"
    "a search reads, a last line without a line feed. Each kind is shown for\n"
    "its first 50 records and the rest counted. The summary line goes to\n"
    "standard output.\n"
    "\n"
    "  --format text|csv|json\n"
    "           text by default; csv or json writes a row for each record\n"
    "           named (record, columns, field, kind, reason, text) on standard\n"
    "           output, and the counts and the summary on standard error\n"
    "\n"
    "Exit status: 0 every record can be read, 1 some record cannot, 2 a usage\n"
    "error, 4 standard output cannot be written; a list that cannot be opened\n"
    "or read gives the session's report and error number.\n";

// One summary serves both forms, because find is a single row of the subcommand table with two
// OperandForms.
inline constexpr std::string_view find_summary =
    "shows what a session's search does with one measured line,\n"
    "or with a table of them (--table)";

// The two usage lines are the two lines of the synopsis, which subcommand_usage joins with " |
// ewdeck " into one. Only --format serves both forms: run_find refuses --layout, --units,
// --tolerance and --star without --table. Those four are described again in build_help and
// answers_help with a deeper indent, so a new layout or pair of units has to be written into all
// three texts as well as into the shared ValueOption.
inline constexpr std::string_view find_help =
    "usage: ewdeck find WAVELENGTH TOLERANCE CODE [FILE]\n"
    "       ewdeck find --table MEASURED [FILE]\n"
    "\n"
    "Reads the line list FILE (by default $FORT10 or fort.10) as a session's\n"
    "search reads it, and writes no file. The three numbers are read as a\n"
    "session reads its answers. Lists every record that matches the measured\n"
    "line, marks the one a session takes (*) and shows the deck record it\n"
    "writes; when none matches, the nearest records of the code.\n"
    "\n"
    "  --table  the dry run of a table of measured lines MEASURED, one a row:\n"
    "           wavelength, tolerance, equivalent width, code (# comments);\n"
    "           whether a session finds each, in one pass over the list\n"
    "  --format text|csv|json\n"
    "           text by default; csv or json writes the listing's rows as\n"
    "           data on standard output (CSV with a header row, or one JSON\n"
    "           object a line), and what is said of them on standard error\n"
    "  --layout own|csv|tsv|fixed10\n"
    "           the table's layout, told from its first lines when not\n"
    "           given: csv and tsv name their columns in a header row\n"
    "           (wavelength, species or code, ew, tolerance), fixed10 is\n"
    "           a title line, then fields of 10 columns in A and mA\n"
    "  --units A,mA|nm,pm, --tolerance T, --star NAME\n"
    "           what such a table cannot say: its units, the tolerance\n"
    "           of its rows, its star (in a wide table of one column a\n"
    "           star, that star's column)\n"
    "\n"
    "Exit status: 0 found (every row), 1 not found (a row not found), 2 a\n"
    "usage error, 3 a malformed row or a table without rows, 4 standard\n"
    "output cannot be written, 64 a session would stop on an unreadable\n"
    "record before any match; a list that cannot be opened or read gives the\n"
    "session's report and error number.\n";

// The text output is itself a table of measured lines, the kind build takes as its TABLE, which is
// what makes correcting and building again possible.
inline constexpr std::string_view journal_summary =
    "prints a line journal as a table of measured lines, to\n"
    "correct and build again";

// The default name given here is not set in run_journal, which passes nullopt when FILE is left
// out. Status 1 does not mean that the table is missing: run_tool still writes out what the tool
// printed, and the tool's 1 is returned only when that succeeds. With csv or json the count of
// lines moves to standard error, so that standard output holds rows alone.
inline constexpr std::string_view journal_help =
    "usage: ewdeck journal [FILE]\n"
    "\n"
    "Reads the journal FILE (by default the session's, inplines.dat) as a\n"
    "session's replay reads it, never creating or changing it, and prints it\n"
    "as a table of measured lines: its sections and lines, with # comments\n"
    "for what a journal does not hold (star name, velocities, CURV grid,\n"
    "model) and for the entries left out. What it leaves out is also said on\n"
    "standard error.\n"
    "\n"
    "  --format text|csv|json\n"
    "           text by default; csv or json writes a row for each line\n"
    "           (record, section, card, wl, tol, ew, code) on standard output,\n"
    "           and the count of lines on standard error\n"
    "\n"
    "Exit status: 0 every complete line entry is in the table, 1 a number of\n"
    "a line or a record cannot be read, 2 a usage error, 4 standard output\n"
    "cannot be written; a journal that cannot be opened or read gives the\n"
    "session's report and error number.\n";

// Names what the three views of run_deck give: the listing when no option is given, the table with
// --table, the plot with --plot.
inline constexpr std::string_view deck_summary =
    "reads a deck back: checks every record against what a\n"
    "session writes, lists its lines, makes a table or a plot";

// Each usage line is one view, and run_deck holds to that: --table together with --plot is a usage
// error, and so is csv or json with either of them, or an empty FILE after --plot. For the listed
// logarithm the width and the wavelength have to be in the same unit: 0.005 nm at 500 nm is a
// ratio of 0.00001, shown as -5.
inline constexpr std::string_view deck_help =
    "usage: ewdeck deck [DECK]\n"
    "       ewdeck deck --table [DECK]\n"
    "       ewdeck deck --plot FILE [DECK]\n"
    "\n"
    "Reads the deck DECK (by default the session's, $FORT1 or fort.1) read\n"
    "only and without a lock, so a deck still being written is read as far\n"
    "as it goes. Every record is held to what a session writes, field by\n"
    "field with the layout it was written with; what the analysis program\n"
    "would misread or no session writes is an error, what is legal but\n"
    "suspect a warning, both as DECK:RECORD[:COLUMNS] on standard error.\n"
    "Then lists each line (section, equivalent width, measured and record\n"
    "wavelength and their distance, code, log gf, the lower level's\n"
    "excitation potential in eV, log10(EW/wavelength)) and each species.\n"
    "\n"
    "  --table      print the deck as a table of measured lines that\n"
    "               ewdeck build reads, each with the smallest tolerance\n"
    "               that takes the deck's record again\n"
    "  --plot FILE  write an SVG plot of log10(EW/wavelength) against the\n"
    "               excitation potential, one panel per species, to FILE\n"
    "  --format text|csv|json\n"
    "               text by default; csv or json writes the lines' rows as\n"
    "               data on standard output, and the species' table and the\n"
    "               closing line as text on standard error, after the\n"
    "               diagnostics\n"
    "\n"
    "Exit status: 0 no error (warnings allowed), 1 an error in the deck, 2 a\n"
    "usage error, 4 standard output cannot be written; a deck that cannot\n"
    "be opened or read, or a plot that cannot be written, gives the\n"
    "session's report and error number.\n";

// Finding comes before writing, and build_help builds on that order: a line not found leaves
// nothing written, unless --skip-missing takes it out.
inline constexpr std::string_view build_summary =
    "writes the deck and the journal a session writes for a table\n"
    "of measured lines, after finding every line in one pass";

// build accepts ten options with a value: --output, the eight of table_value_options and
// --each-star. run_build adds limits that this text leaves out: --each-star goes with neither -o
// nor --star, its DIR cannot be empty, and $FORT1 may not begin with / or ~/, since each deck is
// named inside its star's directory. With DIR out, a star named sun and $FORT1 unset, the deck is
// out/sun/fort.1.
inline constexpr std::string_view build_help =
    "usage: ewdeck build [--skip-missing] [-o DECK] TABLE [LIST]\n"
    "\n"
    "Reads the table of measured lines TABLE (star, sections, lines, model; see\n"
    "ewdeck(1)), finds every line in the line list LIST (by default $FORT10 or\n"
    "fort.10) in one pass, and then writes exactly the deck (fort.1 or $FORT1,\n"
    "never overwritten) and the journal that a session given the same answers\n"
    "writes. Nothing is written when a line is not found or the table has an\n"
    "error; an existing journal is kept as a copy when it is replaced\n"
    "(inplines.dat~, or inplines.dat.~N~ after the highest copy there).\n"
    "\n"
    "  --skip-missing  leave the lines not found out, each named, and build\n"
    "                  the rest\n"
    "  -o, --output DECK\n"
    "                  write the deck as DECK, named as $FORT1 would name it;\n"
    "                  it wins over $FORT1 (the last one given wins)\n"
    "  --layout own|csv|tsv|fixed10\n"
    "                  the table's layout, told from its first lines when not\n"
    "                  given: csv and tsv name their columns in a header row\n"
    "                  (wavelength, species or code, ew, tolerance), fixed10 is\n"
    "                  a title line, then fields of 10 columns in A and mA\n"
    "  --units A,mA|nm,pm, --tolerance T, --star NAME\n"
    "                  what such a table cannot say: its units, the tolerance\n"
    "                  of its rows, its star (in a wide table of one column a\n"
    "                  star, that star's column)\n"
    "  --section prof|aver, --vtur V1[,V2[,V3]], --curv NABLOG,MINLOG,DABLOG,\n"
    "  --model FILE    the section of its rows, the VTUR and CURV sections\n"
    "                  around it, the model file\n"
    "  --each-star DIR every star of a wide table built in DIR/NAME/, as a build\n"
    "                  of that star alone there writes it, from one pass; {star}\n"
    "                  in --model is the star's name\n"
    "\n"
    "Exit status: 0 the deck is built, 1 a line is not found (nothing\n"
    "written), 2 a usage error, 3 a table error (nothing written), 4 standard\n"
    "output cannot be written; otherwise the session's report and error number\n"
    "(10 the deck exists, 29 the list or the model is missing, 64 an\n"
    "unreadable record before a line's match, 269 the journal is in use).\n";

// The second half is about the LIST operand: without it, and without --skip-missing, every line of
// the table is scripted, found or not.
inline constexpr std::string_view answers_summary =
    "prints the answers a session needs for a table, one a line;\n"
    "given the list, only those the session will ask";

// The pipe into ewdeck works only while standard output holds answers and nothing else, so
// run_answers hands the tool std::cerr for its messages. The options with a value are
// table_value_options itself, the list build uses too, so a change there has to be described both
// here and in build_help. Neither -o nor --each-star is among them, because the deck is written by
// the session that reads the answers, not by this subcommand.
inline constexpr std::string_view answers_help =
    "usage: ewdeck answers [--skip-missing] TABLE [LIST]\n"
    "\n"
    "Prints on standard output the answers a session needs to write the deck\n"
    "of the table of measured lines TABLE, one answer a line, so that\n"
    "ewdeck answers TABLE LIST | ewdeck writes what a session typed by hand\n"
    "writes. With the line list LIST every line is first found in one pass,\n"
    "and the answers are those the session will ask for: a line the list\n"
    "lacks ends the session's line data, so the answers end with that line\n"
    "and the model's name, and every line not scripted is said on standard\n"
    "error. Without LIST (and without --skip-missing) no list is read and\n"
    "every line is scripted, which derails a session at a line its list\n"
    "lacks; standard error says so.\n"
    "\n"
    "  --skip-missing  leave the lines not found out, each named: the answers\n"
    "                  then lead to what ewdeck build --skip-missing writes;\n"
    "                  the list is then $FORT10 or fort.10 when LIST is not\n"
    "                  given\n"
    "  --layout own|csv|tsv|fixed10\n"
    "                  the table's layout, told from its first lines when not\n"
    "                  given: csv and tsv name their columns in a header row\n"
    "                  (wavelength, species or code, ew, tolerance), fixed10 is\n"
    "                  a title line, then fields of 10 columns in A and mA\n"
    "  --units A,mA|nm,pm, --tolerance T, --star NAME\n"
    "                  what such a table cannot say: its units, the tolerance\n"
    "                  of its rows, its star (in a wide table of one column a\n"
    "                  star, that star's column)\n"
    "  --section prof|aver, --vtur V1[,V2[,V3]], --curv NABLOG,MINLOG,DABLOG,\n"
    "  --model FILE    the section of its rows, the VTUR and CURV sections\n"
    "                  around it, the model file\n"
    "\n"
    "Exit status: 0 the answers lead through every line (or every line\n"
    "found, with --skip-missing), 1 a line is not found and the answers end\n"
    "there, 2 a usage error, 3 a table error, 4 standard output cannot be\n"
    "written; otherwise the session's report and error number (29 the list\n"
    "is missing, 64 an unreadable record before a line's match: nothing\n"
    "printed).\n";

// Units and medium come from the extracts, so convert has no option for them: --output is the only
// one in its table row that takes a value.
inline constexpr std::string_view convert_summary =
    "writes a line list from line-database extracts, their units\n"
    "and medium read from each file";

// The sample codes can be worked out: titanium is element 22, and CN joins carbon, 6, with
// nitrogen, written 07, to 607; the .00 goes with the neutral species, which the extract numbers
// 1. EXTRACT... stands for one operand up to the 1048576 that convert_forms allows. Without -o the
// list itself goes to standard output, so the summaries and the named lines have to stay on
// standard error, or they would end up among the records.
inline constexpr std::string_view convert_help =
    "usage: ewdeck convert [-o LIST] EXTRACT...\n"
    "\n"
    "Reads each line-database EXTRACT (short or long format, extract all or\n"
    "extract stellar, with or without quotes) and writes one line list of\n"
    "166-column records in wavelength order, as a session's search reads it:\n"
    "wavelengths in nm in air (a vacuum extract converted above 200 nm, by the\n"
    "IAU standard formula), energies in cm^-1, the species as the list's code\n"
    "(Ti 1 is 22.00, CN 1 607.00). The units and the medium are read from the\n"
    "extract's request block and column header, never guessed: an extract\n"
    "whose units cannot be read is refused and nothing is written. Every line\n"
    "that cannot be read is named, FILE:LINE: error: ..., and the others are\n"
    "written; a packed van der Waals value, which the list cannot hold, is\n"
    "said (FILE:LINE: warning: ...) and written as no value. Each extract is\n"
    "summed up on standard error: its format and units, the records and each\n"
    "kind of line skipped.\n"
    "\n"
    "  -o, --output LIST\n"
    "                  write the list as LIST, a new file: it is put in place\n"
    "                  whole, never over an existing file (error 10), and\n"
    "                  none is left when the run fails; without it, the list\n"
    "                  goes to standard output\n"
    "\n"
    "Exit status: 0 every line is converted, 1 a line cannot be read (the\n"
    "others are written), 2 a usage error, 3 an extract cannot be taken\n"
    "(nothing written), 4 standard output cannot be written; otherwise the\n"
    "session's report and error number (10 LIST exists, 29 an extract is\n"
    "missing).\n";

// A single line, so general_help has no continuation to indent. "This help" fits because the
// summary is shown inside the general help.
inline constexpr std::string_view help_summary = "prints this help, or a subcommand's";

// help_forms allows one operand at most, so help find deck is a usage error. The row has no
// options of its own, only the -h and --help that every subcommand accepts. The summaries leave
// their last line feed to general_help; this text, like the other subcommand helps, brings its
// own.
inline constexpr std::string_view help_help =
    "usage: ewdeck help [SUBCOMMAND]\n"
    "\n"
    "Prints the help of ewdeck, or of SUBCOMMAND (the same as\n"
    "ewdeck SUBCOMMAND --help).\n"
    "\n"
    "Exit status: 0, 2 a usage error, 4 standard output cannot be written.\n";

}  // namespace ewdeck::cli
