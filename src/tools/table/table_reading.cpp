#include "tools/table/table_reading.h"

#include <memory>
#include <string>
#include <vector>

#include "tools/line_list/diagnostics.h"
#include "tools/line_list/input_file.h"
#include "tools/line_list/shown_text.h"
#include "tools/table/delimited_table.h"
#include "tools/table/fixed10_table.h"

namespace ewdeck::tools {

namespace {

// A fetched line copied into its own string, since the view it came in owns no characters and more
// records are fetched before this one is replayed.
struct HeldLine {
  std::string text;
  std::uint64_t length = 0;  // the whole line's, when longer than what was kept
};

// A line is whole when its length equals what was kept. With 200 characters kept of a line of 350,
// the reader is told of both numbers through too_long() and never parses the cut text as if it
// were complete.
void feed(TableLineReader& reader, std::size_t number, std::string_view text, std::uint64_t length) {
  if (length > text.size()) {
    reader.too_long(number, length, text.size());
  } else {
    reader.line(number, text);
  }
}

// "7 rows of the star 'HD 140283', 2 without an equivalent width passed over".
std::string counts(std::size_t rows, std::string_view star, std::size_t passed_over) {
  // An empty star or a zero count drops its part of the sentence; a fixed10 table passes no star.
  std::string said = counted(rows, "row", "rows");
  if (!star.empty()) said += " of the star " + shown_text(star);
  if (passed_over != 0) said += ", " + std::to_string(passed_over) + " without an equivalent width passed over";
  return said;
}

// The table opened on its unit, and its first lines, which tell the layout.
struct OpenedTable {
  std::string path;
  std::vector<HeldLine> held;
  // Stays true when the table has exactly layout_sample_lines lines; the next fetch then finds the
  // end, so a reading loop must still test each fetch.
  bool more = true;  // lines after the held ones
};

// Leaves the unit open, standing just after the held lines; whoever calls this closes it.
OpenedTable open_table(textio::Units& units, std::string_view file) {
  OpenedTable opened;
  opened.path = open_input_file(units, line_table_unit, file);
  while (opened.held.size() < layout_sample_lines) {
    const std::optional<std::string_view> text = units.fetch_record(line_table_unit);
    if (!text) {
      opened.more = false;
      break;
    }
    opened.held.push_back(HeldLine{std::string(*text), units.fetched_length(line_table_unit)});
  }
  return opened;
}

// The layout named or detected; none, after closing the table and saying
// why, when more than one reads its first lines.
std::optional<TableLayout> table_layout(textio::Units& units, const OpenedTable& opened, const TableOptions& options,
                                        std::ostream& err) {
  // A layout given by name is taken without looking at the held lines, so it also settles a table
  // that detection would find ambiguous.
  if (options.layout) return options.layout;
  std::vector<std::string> sample;
  for (const HeldLine& line : opened.held) sample.push_back(line.text);
  const LayoutGuess guess = detect_layout(sample);
  if (!guess.layout) {
    units.close_unit(line_table_unit);
    err << diagnostic(opened.path, Severity::error,
                      "the table reads as " + guess.candidates +
                          ": name its layout with --layout own, --layout csv, --layout tsv or --layout fixed10")
        << '\n';
  }
  return guess.layout;
}

}  // namespace

std::optional<LineTable> read_table(textio::Units& units, std::string_view file, TableUse use,
                                    const TableOptions& options, std::ostream& err) {
  OpenedTable opened = open_table(units, file);
  const std::string& path = opened.path;
  std::vector<HeldLine>& held = opened.held;
  const bool more = opened.more;
  const std::optional<TableLayout> layout = table_layout(units, opened, options, err);
  if (!layout) return std::nullopt;
  const bool detected = !options.layout;
  // Checked before any reader is made, and whether the layout was named or detected: options that
  // repeat what the table's own lines say are refused rather than ignored.
  if (*layout == TableLayout::own && options.says_more()) {
    units.close_unit(line_table_unit);
    err << diagnostic(
               path, Severity::error,
               std::string(detected ? "the table is in the own format (detected), " : "a table in the own format ") +
                   "whose lines say its star, units, tolerance, sections and model: --star, --units, "
                   "--tolerance, --section, --vtur, --curv and --model are for the csv, tsv and fixed10 layouts")
        << '\n';
    return std::nullopt;
  }
  // Only units explicitly given as other than Angstrom are refused; with no units given, or with
  // Angstrom, the table is read.
  if (*layout == TableLayout::fixed10 && options.angstrom && !*options.angstrom) {
    units.close_unit(line_table_unit);
    err << diagnostic(path, Severity::error,
                      "a fixed10 table is in Angstrom and milli-Angstrom, as its format has it: --units nm,pm "
                      "cannot apply")
        << '\n';
    return std::nullopt;
  }

  // The reader owns the object; the two plain pointers below only look into it, for the row counts
  // that the common interface is not asked for here. They stay valid because the reader lives
  // until the function returns.
  std::unique_ptr<TableLineReader> reader;
  const DelimitedTableReader* delimited = nullptr;
  const Fixed10TableReader* fixed10 = nullptr;
  switch (*layout) {
    case TableLayout::own:
      reader = own_table_reader(path, use);
      break;
    case TableLayout::csv:
    case TableLayout::tsv: {
      auto made = std::make_unique<DelimitedTableReader>(path, use, options, *layout);
      delimited = made.get();
      reader = std::move(made);
      break;
    }
    case TableLayout::fixed10: {
      auto made = std::make_unique<Fixed10TableReader>(path, use, options);
      fixed10 = made.get();
      reader = std::move(made);
      break;
    }
  }

  // One count runs through both loops: after 20 held lines, the next one fetched is number 21, its
  // true place in the file.
  std::size_t number = 0;
  for (const HeldLine& line : held) feed(*reader, ++number, line.text, line.length);
  // The held copies have been fed and are not needed while the rest is read.
  held.clear();
  while (more) {
    const std::optional<std::string_view> text = units.fetch_record(line_table_unit);
    if (!text) break;
    feed(*reader, ++number, *text, units.fetched_length(line_table_unit));
  }
  units.close_unit(line_table_unit);
  LineTable table = reader->finish();

  // Skipping the own format is also what makes the fixed10 pointer usable below: with that layout
  // ruled out, a null delimited pointer means the fixed10 reader was made.
  if (*layout != TableLayout::own) {
    const std::string said = delimited != nullptr
                                 ? counts(delimited->rows(), delimited->star(), delimited->passed_over())
                                 : counts(fixed10->rows(), {}, fixed10->passed_over());
    err << path << ": read as " << layout_name(*layout) << (detected ? " (detected)" : "") << ": " << said << '\n';
  }
  return table;
}

std::optional<StarTables> read_each_star(textio::Units& units, std::string_view file, const TableOptions& options,
                                         std::ostream& err, std::size_t threads) {
  OpenedTable opened = open_table(units, file);
  const std::optional<TableLayout> layout = table_layout(units, opened, options, err);
  if (!layout) return std::nullopt;
  const bool detected = !options.layout;
  // The layout is settled first, so a detected own or fixed10 table is refused here just as a
  // named one is.
  if (*layout != TableLayout::csv && *layout != TableLayout::tsv) {
    units.close_unit(line_table_unit);
    err << diagnostic(opened.path, Severity::error,
                      "--each-star builds the stars of a wide table, in csv or tsv; this table is in " +
                          std::string(layout_name(*layout)) + (detected ? " (detected)" : ""))
        << '\n';
    return std::nullopt;
  }
  DelimitedTableReader reader(opened.path, options, *layout, DelimitedTableReader::EachStar{});
  std::size_t number = 0;
  for (const HeldLine& line : opened.held) feed(reader, ++number, line.text, line.length);
  opened.held.clear();
  while (opened.more) {
    const std::optional<std::string_view> text = units.fetch_record(line_table_unit);
    if (!text) break;
    feed(reader, ++number, *text, units.fetched_length(line_table_unit));
  }
  units.close_unit(line_table_unit);
  std::vector<DelimitedTableReader::StarTable> each = reader.finish_each(threads);
  // No star at all means failure: the reader's header errors are passed on in place of a result.
  if (each.empty()) {
    err << reader.header_errors();
    return std::nullopt;
  }
  StarTables stars;
  stars.path = opened.path;
  stars.header_line = reader.header_line();
  for (DelimitedTableReader::StarTable& star : each) {
    // The summary needs the star's name, so it is built before the name is moved out on the next
    // line. Each turn adds one entry to all three vectors, which keeps one index good for a star's
    // name, table and summary.
    stars.summaries.push_back(opened.path + ": read as " + std::string(layout_name(*layout)) +
                              (detected ? " (detected)" : "") + ": " + counts(star.rows, star.name, star.passed_over) +
                              '\n');
    stars.names.push_back(std::move(star.name));
    stars.tables.push_back(std::move(star.table));
  }
  return stars;
}

}  // namespace ewdeck::tools
