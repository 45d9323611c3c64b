/*
 * Turns the lines of a csv or tsv table into line tables. line() splits the text into cells,
 * carrying an open quoted cell over from one call to the next, and hands each complete record to
 * record(). The first record becomes the header and fixes which columns are read. For one star the
 * later records go straight to builder_; for every star they are queued in star_events_ and
 * replayed by finish_each(). Lines have to come in file order with finish() or finish_each() last,
 * as an unclosed quote or a missing header is only reported there.
 */
#include "tools/table/delimited_table.h"

#include <algorithm>
#include <array>
#include <exception>

#include "textio/scan_workers.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/shown_text.h"
#include "tools/line_list/typed_words.h"
#include "tools/table/star_directory.h"

namespace ewdeck::tools {

namespace {

struct HeaderName {
  std::string_view word;
  HeaderColumn column;
};
// The words have to be in lower case: header_column() lowers the letters of the cell only, so a
// capital here would never match.
constexpr std::array<HeaderName, 15> header_names = {{
    {"wavelength", HeaderColumn::wavelength},
    {"wl", HeaderColumn::wavelength},
    {"wave", HeaderColumn::wavelength},
    {"lambda", HeaderColumn::wavelength},
    {"species", HeaderColumn::species},
    {"code", HeaderColumn::code},
    {"ew", HeaderColumn::ew},
    {"eqw", HeaderColumn::ew},
    {"tolerance", HeaderColumn::tolerance},
    {"tol", HeaderColumn::tolerance},
    {"ep", HeaderColumn::excitation},
    {"excit", HeaderColumn::excitation},
    {"gf", HeaderColumn::log_gf},
    {"loggf", HeaderColumn::log_gf},
    {"log gf", HeaderColumn::log_gf},
}};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::string_view column_word(HeaderColumn column) noexcept {
  switch (column) {
    case HeaderColumn::wavelength:
      return "wavelength";
    case HeaderColumn::species:
      return "species";
    case HeaderColumn::code:
      return "code";
    case HeaderColumn::ew:
      return "ew";
    case HeaderColumn::tolerance:
      return "tolerance";
    case HeaderColumn::excitation:
      return "excitation potential";
    case HeaderColumn::log_gf:
      return "log gf";
    // This kind has no word of its own; header() sets such columns aside before it asks for one.
    case HeaderColumn::other:
      break;
  }
  return "";
}

std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += shown_text(name);
  }
  return list;
}

// The first star's name that heads two columns: its data would be one
// star's or the other's, by the column's order alone.
std::string named_twice(const std::vector<std::string>& cells, const std::vector<std::size_t>& stars) {
  for (std::size_t a = 0; a < stars.size(); ++a) {
    for (std::size_t b = a + 1; b < stars.size(); ++b) {
      // The comparison is exact, so "Sun" and "sun" are two stars. Positions count from 0 and
      // messages from 1: stars at 2 and 4 are reported as columns 3 and 5.
      if (cells[stars[a]] == cells[stars[b]]) {
        return "the star " + shown_text(cells[stars[a]]) + " heads two columns (" + std::to_string(stars[a] + 1) +
               " and " + std::to_string(stars[b] + 1) + "): name each star once";
      }
    }
  }
  return {};
}

}  // namespace

HeaderColumn header_column(std::string_view cell) noexcept {
  const std::string_view word = trimmed(cell);
  for (const HeaderName& name : header_names) {
    // Comparing the lengths first keeps std::equal inside the name and stops a mere prefix from
    // matching: "EW" is the ew column, but "ew2" is other, which header() may take for a star.
    if (name.word.size() == word.size() && std::equal(word.begin(), word.end(), name.word.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        })) {
      return name.column;
    }
  }
  return HeaderColumn::other;
}

std::vector<std::string> header_cells(std::string_view line, char separator) {
  std::vector<std::string> cells;
  while (true) {
    const std::size_t end = line.find(separator);
    std::string_view cell = trimmed(line.substr(0, end));
    // The size check keeps a cell of one lone quote from counting as both the opening and the
    // closing one.
    if (separator == ',' && cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
      cell = cell.substr(1, cell.size() - 2);
    }
    cells.emplace_back(cell);
    // The cell is stored before the loop ends, so a separator at the end of the line still gives a
    // last, empty cell: "wl,ew," has three.
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  return cells;
}

// options_ is kept as a reference, so the caller's options have to outlive the reader. Quotes have
// a meaning in csv only; in tsv they are ordinary characters of a cell.
DelimitedTableReader::DelimitedTableReader(std::string_view path, TableUse use, const TableOptions& options,
                                           TableLayout layout)
    : builder_(path, use, options, options.angstrom.value_or(false)),
      options_(options),
      separator_(layout == TableLayout::tsv ? '\t' : ','),
      quoting_(layout == TableLayout::csv) {}

DelimitedTableReader::DelimitedTableReader(std::string_view path, const TableOptions& options, TableLayout layout,
                                           EachStar)
    : DelimitedTableReader(path, TableUse::build, options, layout) {
  // header() reads this flag, so it has to be set before the first line arrives.
  each_star_ = true;
}

void DelimitedTableReader::error(std::size_t line, const std::string& message) {
  builder_.error(line, message);
  // Before a usable header there are no star builders, and the fault is then kept by builder_
  // alone. Afterwards it is queued among the records, so each star meets it at its place in the
  // table.
  if (!star_builders_.empty()) star_events_.push_back(StarEvent{line, {}, message, true});
}

void DelimitedTableReader::too_long(std::size_t number, std::uint64_t length, std::size_t kept) {
  error(number, std::to_string(length) + " characters, more than the " + std::to_string(kept) + " a row may hold");
  // Outside quotes the line is dropped whole. Inside a quoted cell the state stays, so that the
  // next line still continues that cell and its closing quote is not taken for an opening one.
  if (!in_quotes_) {
    cells_.clear();
    cell_.clear();
    quoted_cell_ = false;
  }
}

void DelimitedTableReader::line(std::size_t number, std::string_view text) {
  // Left in place, the mark would become part of the first header cell, and "wavelength" there
  // would not be recognised.
  if (number == 1 && text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  // This holds inside quoted cells too, so a line break kept in a cell is a plain '\n' in files
  // with either line ending.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (!in_quotes_) {
    record_line_ = number;
    record_broken_ = false;
  }
  // A quoted cell's text after its closing quote: only blanks may follow.
  bool closed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes_) {
      if (c != '"') {
        cell_ += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // Two quotes inside a quoted cell stand for one, so "a""b" is read as a"b. The step past
        // the second quote keeps it from closing the cell.
        cell_ += '"';
        ++i;
      } else {
        in_quotes_ = false;
        closed = true;
      }
    } else if (c == separator_) {
      // Quoted text keeps its blanks, other cells are trimmed. The flag has to be reset with the
      // cell, or the next one would go untrimmed.
      cells_.push_back(quoted_cell_ ? std::move(cell_) : std::string(trimmed(cell_)));
      cell_.clear();
      quoted_cell_ = false;
      closed = false;
    } else if (closed) {
      if (c != ' ' && c != '\t' && !record_broken_) {
        error(record_line_, "text after a quoted cell's closing quote (a quote inside a cell is written \"\")");
        // Only the first fault of a record is reported. The scan still goes on to the end, so that
        // later quotes are paired and the next record starts in the right place.
        record_broken_ = true;
      }
    } else if (c == '"' && quoting_) {
      // Blanks before the opening quote are allowed, and clearing the cell drops them.
      if (trimmed(cell_).empty()) {
        in_quotes_ = true;
        quoted_cell_ = true;
        cell_.clear();
      } else if (!record_broken_) {
        error(record_line_, "a quote inside a cell that does not start with one (quote the whole cell)");
        record_broken_ = true;
      }
    } else {
      cell_ += c;
    }
  }
  if (in_quotes_) {
    // Returning here leaves cells_, cell_ and record_line_ as they are for the next line to
    // continue.
    cell_ += '\n';  // a quoted cell may hold line breaks
    return;
  }
  // The end of the line closes the last cell, which has no separator after it.
  cells_.push_back(quoted_cell_ ? std::move(cell_) : std::string(trimmed(cell_)));
  cell_.clear();
  quoted_cell_ = false;
  std::vector<std::string> cells = std::move(cells_);
  cells_.clear();
  // The cells have been cleared by now, so dropping a faulty record leaves nothing behind for the
  // next one.
  if (record_broken_) return;
  // A single empty cell that began on an earlier line is a quoted one and not a blank line. A line
  // of ",," has three cells and goes on to record().
  if (cells.size() == 1 && cells.front().empty() && number == record_line_) return;  // a blank line
  record(record_line_, std::move(cells));
}

void DelimitedTableReader::header(std::size_t line, const std::vector<std::string>& cells) {
  header_line_ = line;
  // Set before the checks, so a faulty header is reported once and the next record is not tried as
  // a header. header_usable_ is set only when every check has passed.
  header_read_ = true;
  header_width_ = cells.size();
  // One place for each HeaderColumn before other, indexed by its value from wavelength at 0 to
  // log_gf at 6. A new kind of column needs a larger array.
  std::array<std::optional<std::size_t>, 7> at;
  std::vector<std::size_t> stars;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const HeaderColumn column = header_column(cells[i]);
    if (column == HeaderColumn::other) {
      // A column without a name is neither a star nor a fault, but it still counts in
      // header_width_.
      if (!cells[i].empty()) stars.push_back(i);
      continue;
    }
    std::optional<std::size_t>& place = at[static_cast<std::size_t>(column)];
    // Different words for one column clash as well: "wl" and "lambda" are both the wavelength.
    if (place) {
      builder_.error(line, "the header names the " + std::string(column_word(column)) + " twice (columns " +
                               std::to_string(*place + 1) + " and " + std::to_string(i + 1) + ")");
      return;
    }
    place = i;
  }
  const auto column = [&](HeaderColumn c) { return at[static_cast<std::size_t>(c)]; };
  if (!column(HeaderColumn::wavelength)) {
    builder_.error(line, "the header row names no wavelength column (wavelength, wl, wave or lambda)");
    return;
  }
  if (column(HeaderColumn::species) && column(HeaderColumn::code)) {
    builder_.error(line, "the header names both species and code: one column says the species");
    return;
  }
  if (!column(HeaderColumn::species) && !column(HeaderColumn::code)) {
    builder_.error(line, "the header row names no species column (species, or code for the line list's codes)");
    return;
  }
  wavelength_ = column(HeaderColumn::wavelength);
  tolerance_ = column(HeaderColumn::tolerance);
  // The checks above leave exactly one of the two columns set.
  species_ = column(HeaderColumn::species) ? column(HeaderColumn::species) : column(HeaderColumn::code);
  // The word of the header fixes the convention: the number alone cannot
  // tell 26.1 (Fe II as Z.ion) from 26.10 (the list's code).
  convention_ = column(HeaderColumn::code) ? SpeciesConvention::list_code : SpeciesConvention::name_or_z_ion;

  if (each_star_) {
    if (column(HeaderColumn::ew)) {
      builder_.error(line, "--each-star builds the stars of a wide table, and this one has an ew column: one star's");
      return;
    }
    each_star_header(line, cells, std::move(stars));
    return;
  }
  // An ew column takes precedence: the unknown columns are then left unread and star_ stays empty.
  if (column(HeaderColumn::ew)) {
    ew_ = column(HeaderColumn::ew);
    header_usable_ = true;
    return;
  }
  std::vector<std::string> names;
  for (const std::size_t i : stars) names.push_back(cells[i]);
  if (stars.empty()) {
    builder_.error(line, "the header row names no ew column and no star's column of equivalent widths");
    return;
  }
  if (const std::string twice = named_twice(cells, stars); !twice.empty()) {
    builder_.error(line, twice);
    return;
  }
  if (options_.star) {
    const auto found = std::ranges::find(names, *options_.star);
    if (found == names.end()) {
      builder_.error(line, "no column of the star " + shown_text(*options_.star) + "; the stars are " + listed(names));
      return;
    }
    // names and stars run in step, so a position in one serves for the other. With the header wl,
    // species, A, B the stars are at 2 and 3, and choosing B finds position 1, which is column 3.
    ew_ = stars[static_cast<std::size_t>(found - names.begin())];
  } else if (stars.size() == 1) {
    ew_ = stars.front();
  } else {
    builder_.error(line,
                   counted(stars.size(), "star", "stars") + " (" + listed(names) + "): choose one with --star NAME");
    builder_.star_named();
    return;
  }
  star_ = cells[*ew_];
  header_usable_ = true;
}

void DelimitedTableReader::record(std::size_t line, std::vector<std::string> cells) {
  if (!header_read_) {
    header(line, cells);
    return;
  }
  // The header's own fault has been recorded by now; a further error for each row would only bury
  // it.
  if (!header_usable_) return;
  // A row may leave out empty cells at its end, never add one.
  if (cells.size() > header_width_) {
    error(line, counted(cells.size(), "cell", "cells") + " where the header row (line " + std::to_string(header_line_) +
                    ") names " + std::to_string(header_width_));
    return;
  }
  if (each_star_) {
    // A star's rows are at most its cells that hold something: room for
    // those, not for every record, as a wide table's stars may each have few.
    if (star_cells_.size() < star_columns_.size()) star_cells_.resize(star_columns_.size(), 0);
    for (std::size_t i = 0; i < star_columns_.size(); ++i) {
      if (star_columns_[i] < cells.size() && !cells[star_columns_[i]].empty()) ++star_cells_[i];
    }
    // The cells are moved away here, so they have to be counted before.
    star_events_.push_back(StarEvent{line, std::move(cells), {}, false});
  } else {
    star_row(builder_, line, cells, *ew_);
  }
}

// The views point into the cells given, which have to stay alive and unchanged while the result is
// used. Cells left out at the end of a row read as empty.
DelimitedTableReader::SharedCells DelimitedTableReader::shared_cells(const std::vector<std::string>& cells) const {
  const auto cell = [&](std::size_t i) -> std::string_view { return i < cells.size() ? cells[i] : std::string_view{}; };
  SharedCells shared;
  shared.wavelength = trimmed(cell(*wavelength_));
  shared.species = cell(*species_);
  shared.species_blank = trimmed(shared.species).empty();
  if (tolerance_ && !trimmed(cell(*tolerance_)).empty()) shared.tolerance = trimmed(cell(*tolerance_));
  return shared;
}

void DelimitedTableReader::star_row(LayoutTableBuilder& builder, std::size_t line,
                                    const std::vector<std::string>& cells, std::size_t ew_column) {
  star_row(builder, line, shared_cells(cells), ew_column < cells.size() ? cells[ew_column] : std::string_view{});
}

void DelimitedTableReader::star_row(LayoutTableBuilder& builder, std::size_t line, const SharedCells& shared,
                                    std::string_view ew) {
  // This check comes first, so a row without an equivalent width is passed over even when its
  // wavelength or species is blank too.
  if (trimmed(ew).empty()) {
    builder.pass_over();
    return;
  }
  if (shared.wavelength.empty()) {
    builder.error(line, "no wavelength in a row with an equivalent width");
    return;
  }
  if (shared.species_blank) {
    builder.error(line, "no species in a row with an equivalent width");
    return;
  }
  builder.row(line, shared.wavelength, shared.tolerance, trimmed(ew), shared.species, convention_);
}

void DelimitedTableReader::each_star_header(std::size_t line, const std::vector<std::string>& cells,
                                            std::vector<std::size_t> stars) {
  if (stars.empty()) {
    builder_.error(line, "the header row names no star's column of equivalent widths");
    return;
  }
  if (const std::string twice = named_twice(cells, stars); !twice.empty()) {
    builder_.error(line, twice);
    return;
  }
  // Names, options, builders and columns are filled in the same order, so one index stands for the
  // same star in all of them.
  for (const std::size_t i : stars) {
    TableOptions options = options_;
    options.star = cells[i];
    if (options.model) options.model = for_star(*options.model, cells[i]);
    star_options_.push_back(std::move(options));
    // The options are passed from the deque, whose elements stay where they are as more are added
    // at its end; in a vector, growth would move them.
    star_builders_.emplace_back(builder_.path(), TableUse::build, star_options_.back(),
                                options_.angstrom.value_or(false));
    star_names_.push_back(cells[i]);
  }
  star_columns_ = std::move(stars);
  header_usable_ = true;
}

std::vector<DelimitedTableReader::StarTable> DelimitedTableReader::finish_each(std::size_t threads) {
  // This has to be queued before the stars are read, so that each star's table gets the fault.
  if (in_quotes_) error(record_line_, "a quoted cell is not closed: its quote pairs with none");
  if (!header_read_) builder_.error(1, "no header row: a csv or tsv table names its columns in its first line");
  // Each thread reads its own stars, row by row, and keeps the readings of
  // the cells they share for the next of them: what a star reads depends on
  // nothing another star does.
  const std::size_t stars = star_builders_.size();
  // At least one group and at most one for each star, so no thread is given an empty share when
  // there are stars.
  const std::size_t groups = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(stars, 1));
  std::vector<CellReadings> readings(groups);
  std::vector<std::exception_ptr> failures(groups);
  auto read_group = [&](std::size_t group) {
    try {
      // Each group ends where the next begins, so no star is missed or read twice. Ten stars in
      // four groups are shared as 0-1, 2-4, 5-6 and 7-9.
      const std::size_t first = stars * group / groups;
      const std::size_t end = stars * (group + 1) / groups;
      for (std::size_t i = first; i < end; ++i) {
        star_builders_[i].share_readings(readings[group]);
        // star_cells_ stays empty when no usable record follows the header, hence the check of its
        // size.
        if (i < star_cells_.size()) star_builders_[i].reserve(star_cells_[i]);
      }
      for (const StarEvent& event : star_events_) {
        if (event.is_error) {
          for (std::size_t i = first; i < end; ++i) star_builders_[i].error(event.line, event.error);
          continue;
        }
        const SharedCells shared = shared_cells(event.cells);
        for (std::size_t i = first; i < end; ++i) {
          const std::size_t column = star_columns_[i];
          star_row(star_builders_[i], event.line, shared,
                   column < event.cells.size() ? event.cells[column] : std::string_view{});
        }
      }
    } catch (...) {
      // Each group writes only its own slot, so no lock is needed, and the exception does not
      // escape into the thread that runs the group.
      failures[group] = std::current_exception();
    }
  };
  if (groups < 2) {
    read_group(0);
  } else {
    textio::scan_workers().run(groups, read_group);
  }
  // When several groups fail, the one with the lowest number is thrown on and the others are
  // dropped.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  star_events_.clear();
  std::vector<StarTable> tables;
  for (std::size_t i = 0; i < star_builders_.size(); ++i) {
    StarTable star;
    star.name = star_names_[i];
    star.rows = star_builders_[i].rows();
    star.passed_over = star_builders_[i].passed_over();
    star.table = star_builders_[i].finish(header_line_, std::nullopt);
    tables.push_back(std::move(star));
  }
  return tables;
}

LineTable DelimitedTableReader::finish() {
  if (in_quotes_) error(record_line_, "a quoted cell is not closed: its quote pairs with none");
  if (!header_read_) builder_.error(1, "no header row: a csv or tsv table names its columns in its first line");
  std::optional<std::string> star;
  // An empty name can only mean that no star was chosen, as header() does not take a column
  // without a name for a star.
  if (!star_.empty()) star = star_;
  // Without any header the line is still 0, and 1 is given instead, the line the error above
  // names.
  return builder_.finish(header_line_ == 0 ? 1 : header_line_, star);
}

}  // namespace ewdeck::tools
