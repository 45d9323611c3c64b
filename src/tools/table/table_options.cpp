/*
 * Checks the command line's table options one at a time, then uses them to build a LineTable from
 * rows of cells. A LayoutTableBuilder is fed through row and error; a row that cannot be read is
 * dropped while the rest go on, so one run can name several faults. finish comes last, as it moves
 * the rows and the table out of the builder. The builder keeps a reference to the options, and a
 * pointer to shared readings when given, so both must outlive it.
 */
#include "tools/table/table_options.h"

#include <algorithm>

#include "tools/line_list/shown_text.h"
#include "tools/line_list/typed_words.h"

namespace ewdeck::tools {

namespace {

// The values of an option that takes a list: V1,V2,V3.
std::vector<std::string> comma_values(std::string_view value) {
  // There is one value more than there are commas: "1,,2" gives "1", "" and "2", and an empty text
  // gives one empty value. A value left out therefore reaches the caller's check instead of
  // vanishing.
  std::vector<std::string> values;
  while (true) {
    const std::size_t comma = value.find(',');
    values.emplace_back(value.substr(0, comma));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return values;
}

std::string refused(std::string_view name, std::string_view what, std::string_view value) {
  return std::string(name) + " takes " + std::string(what) + ", not " + shown_text(value);
}

}  // namespace

bool TableOptions::says_more() const noexcept {
  // `angstrom` is tested for being given, not for its value: --units nm,pm stores false and still
  // counts.
  return angstrom || tolerance || star || section || !vtur.empty() || !curv.empty() || model;
}

std::string take_table_option(std::string_view name, std::string_view value, TableOptions& options) {
  if (name == layout_option) {
    options.layout = layout_named(value);
    return options.layout ? std::string() : refused(name, "own, csv, tsv or fixed10", value);
  }
  if (name == units_option) {
    // Case is ignored but blanks are not, so "a,ma" reads and "A, mA" is refused.
    const std::string both = lowercase(value);
    if (both == "a,ma") {
      options.angstrom = true;
    } else if (both == "nm,pm") {
      options.angstrom = false;
    } else {
      return refused(name, "A,mA or nm,pm", value);
    }
    return {};
  }
  if (name == tolerance_option) {
    // The value is only checked here and kept as text, because read_row may still have to convert
    // it once the rows' units are known.
    if (!answer_value(value)) return refused(name, "a number as a session reads it", value);
    options.tolerance = std::string(value);
    return {};
  }
  if (name == star_option) {
    if (value.find_first_not_of(' ') == std::string_view::npos) return refused(name, "the star's name", value);
    options.star = std::string(value);
    return {};
  }
  if (name == section_option) {
    const std::string word = lowercase(value);
    if (word == "prof") {
      options.section = SectionKind::prof;
    } else if (word == "aver") {
      options.section = SectionKind::aver;
    } else {
      return refused(name, "prof or aver", value);
    }
    return {};
  }
  if (name == vtur_option) {
    std::vector<std::string> values = comma_values(value);
    // comma_values never returns an empty list, so only the upper bound needs a test.
    if (values.size() > 3 ||
        !std::ranges::all_of(values, [](const std::string& v) { return answer_value(v).has_value(); })) {
      return refused(name, "1 to 3 velocities, V1[,V2[,V3]]", value);
    }
    options.vtur = std::move(values);
    return {};
  }
  if (name == curv_option) {
    std::vector<std::string> values = comma_values(value);
    // The count is tested first, since the indexes after it need three values.
    if (values.size() != 3 || !answer_integer(values[0]) || !answer_value(values[1]) || !answer_value(values[2])) {
      return refused(name, "NABLOG,MINLOG,DABLOG (an integer and two numbers)", value);
    }
    options.curv = std::move(values);
    return {};
  }
  if (name == model_option) {
    if (value.find_first_not_of(' ') == std::string_view::npos) return refused(name, "the model file's name", value);
    options.model = std::string(value);
    return {};
  }
  return "no such table option";
}

LayoutTableBuilder::LayoutTableBuilder(std::string_view path, TableUse use, const TableOptions& options, bool angstrom)
    : use_(use), options_(options), angstrom_(angstrom) {
  table_.path = std::string(path);
  table_.units_in_lines = false;
}

void LayoutTableBuilder::error(std::size_t line, std::string message) {
  table_.errors.push_back(TableError{line, std::move(message)});
}

// Reads one cell into `value`, with `text` receiving the characters the number was read from; the
// error quotes `written`, which the user can find in the table. One conversion serves both units,
// as 5000 A is 500 nm and 50 mA is 5 pm: each is a tenth. On failure `value` is left alone, though
// `text` may have changed.
bool LayoutTableBuilder::value_of(std::string_view what, std::string_view written, bool converted, float& value,
                                  std::string& text, std::size_t line, bool shared) {
  std::optional<float> read;
  if (shared && readings_ != nullptr) {
    const CellReadings::Value& reading = readings_->value(written, converted);
    text = reading.text;
    read = reading.value;
  } else {
    if (converted) {
      text = tenth_of(written);
    } else {
      text.assign(written);
    }
    read = answer_value(text);
  }
  if (!read) {
    error(line, "the " + std::string(what) + ' ' + shown_text(written) + " is not a number a session would read");
    return false;
  }
  value = *read;
  return true;
}

void LayoutTableBuilder::row(std::size_t line, std::string_view wavelength, std::optional<std::string_view> tolerance,
                             std::string_view ew, std::string_view species, SpeciesConvention convention) {
  // The row is made where the table keeps it (a wide table's stars make a
  // hundred thousand of them), and taken back if it turns out no row.
  MeasuredLine& row = rows_.emplace_back();
  if (!read_row(row, line, wavelength, tolerance, ew, species, convention)) {
    rows_.pop_back();
    return;
  }
  // Counted apart from rows_, which finish moves from, so that rows() still answers afterwards.
  ++row_count_;
}

// Slots 0 to 3 of `columns` and `written` are wavelength, tolerance, equivalent width and species:
// `columns` has the text after conversion, `written` the cell as given. The first cell that fails
// ends the reading, so a row adds one error at most, and the half-filled row is left for the
// caller to remove.
bool LayoutTableBuilder::read_row(MeasuredLine& row, std::size_t line, std::string_view wavelength,
                                  std::optional<std::string_view> tolerance, std::string_view ew,
                                  std::string_view species, SpeciesConvention convention) {
  row.row = line;
  row.angstrom = angstrom_;
  if (!value_of("wavelength", wavelength, angstrom_, row.WLOBS, row.columns[0], line, true)) return false;
  row.written[0].assign(wavelength);
  if (!tolerance && !options_.tolerance) {
    // One missing option would otherwise be reported on every row; later rows are still dropped,
    // but silently.
    if (!tolerance_missing_named_) {
      error(line, "no tolerance: the table has no tolerance column; give --tolerance T in the rows' units");
      tolerance_missing_named_ = true;
    }
    return false;
  }
  // The row's own tolerance wins over the option's. Either is converted like the wavelength, so
  // 0.1 in A becomes 0.01 nm.
  const std::string_view tol = tolerance ? *tolerance : std::string_view(*options_.tolerance);
  if (!value_of("tolerance", tol, angstrom_, row.WLTOL, row.columns[1], line, true)) return false;
  row.written[1].assign(tol);
  if (!value_of("equivalent width", ew, angstrom_, row.EW, row.columns[2], line)) return false;
  row.written[2].assign(ew);

  // Owns the reading when none is shared; `read` below refers into it, so it must live as long as
  // that reference.
  std::optional<CellReadings::Species> unshared;
  if (readings_ == nullptr) {
    unshared.emplace();
    unshared->reading = read_species(species, convention);
    if (unshared->reading.code) {
      unshared->code_text = code_text(*unshared->reading.code);
      // The number comes from the code's text, not from the code itself, so CODE1 agrees with what
      // columns[3] reads back as.
      unshared->code = answer_value(unshared->code_text);
    }
  }
  const CellReadings::Species& read = readings_ != nullptr ? readings_->species(species, convention) : *unshared;
  const SpeciesReading& reading = read.reading;
  if (!reading.code) {
    error(line, "the species " + shown_text(species) + " cannot be read: " + std::string(reading.reason));
    return false;
  }
  row.columns[3] = read.code_text;
  const std::optional<float> code = read.code;
  if (!code) {
    error(line, "the species " + shown_text(species) + " is code " + row.columns[3] + ", which a session cannot read");
    return false;
  }
  row.CODE1 = *code;
  row.written[3].assign(species);
  return true;
}

std::string LayoutTableBuilder::error_lines() const {
  LineTable errors;
  errors.path = table_.path;
  errors.errors = table_.errors;
  // A copy is sorted, which leaves the builder unchanged and able to take more rows. The sort is
  // stable, so errors of one line keep the order they were found in.
  std::stable_sort(errors.errors.begin(), errors.errors.end(),
                   [](const TableError& a, const TableError& b) { return a.line < b.line; });
  return table_error_lines(errors);
}

LineTable LayoutTableBuilder::finish(std::size_t first_line, std::optional<std::string> star) {
  // A dry run asks for neither star nor section and ignores the options for them, and without rows
  // it adds no section at all.
  if (use_ == TableUse::dry_run) {
    TableSection section;
    section.rows = std::move(rows_);
    if (!section.rows.empty()) table_.sections.push_back(std::move(section));
  } else {
    // The option's star wins over the one the caller found in the table.
    table_.star = options_.star ? options_.star : std::move(star);
    if (!table_.star && !star_named_) error(first_line, "the table does not name its star: give --star NAME");
    if (!options_.section) {
      error(first_line, "the table does not say its section: give --section prof or --section aver");
    }
    if (!options_.vtur.empty()) {
      TableSection vtur;
      vtur.kind = SectionKind::vtur;
      vtur.values = options_.vtur;
      table_.sections.push_back(std::move(vtur));
    }
    TableSection rows;
    // The fallback only gives the section some kind, as the missing option is already an error
    // above. Unlike in a dry run, the section is added even when it has no rows.
    rows.kind = options_.section.value_or(SectionKind::aver);
    rows.rows = std::move(rows_);
    table_.sections.push_back(std::move(rows));
    if (!options_.curv.empty()) {
      TableSection curv;
      curv.kind = SectionKind::curv;
      curv.values = options_.curv;
      table_.sections.push_back(std::move(curv));
    }
    table_.model = options_.model;
  }
  std::stable_sort(table_.errors.begin(), table_.errors.end(),
                   [](const TableError& a, const TableError& b) { return a.line < b.line; });
  // A member is not moved implicitly on return, so without the move the whole table would be
  // copied.
  return std::move(table_);
}

}  // namespace ewdeck::tools
