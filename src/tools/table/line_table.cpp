/*
 * Turns a table of measured lines, from text in memory or from a file, into a LineTable of
 * sections and rows, gathering errors and warnings by line number instead of stopping at the
 * first. The two entry functions number the lines from 1 and feed them in order to a TableParser,
 * which tells names, sections, directives and rows apart by the first word. Directives change a
 * RowRules that holds for the rows after them, so the order of lines matters. Values stay as text
 * beside the numbers read from them, and tenth_of moves the decimal point in that text where a row
 * is in Angstrom. finish() moves the table out, so it is the last call.
 */
#include "tools/table/line_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "deck/deck_records.h"
#include "deck/run_state.h"
#include "textio/console_answers.h"
#include "tools/line_list/diagnostics.h"
#include "tools/line_list/input_file.h"
#include "tools/line_list/shown_text.h"
#include "tools/line_list/typed_words.h"

namespace ewdeck::tools {

namespace {

// A carriage return counts as a blank, so a stray one inside a line separates words and never
// becomes part of one.
constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The words are views into `text`, so they hold only as long as the line they were cut from.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The columns a measured line may have.
enum class Column { wl, tol, ew, code, skipped };

// `word` is matched against lower-cased input, so the entries must be lower case.
struct ColumnName {
  std::string_view word;
  Column column;
  std::string_view shown;  // in messages
};
constexpr std::array<ColumnName, 5> column_names = {{
    {"wl", Column::wl, "wavelength"},
    {"tol", Column::tol, "tolerance"},
    {"ew", Column::ew, "equivalent width"},
    {"code", Column::code, "species code"},
    {"-", Column::skipped, "-"},
}};

std::string_view shown_name(Column column) {
  for (const ColumnName& name : column_names) {
    if (name.column == column) return name.shown;
  }
  return "-";
}

// The byte-order mark some editors put before a file's first line: invisible
// there, it would make the first keyword unknown.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The last word of a columns line that ignores the columns after the named ones.
constexpr std::string_view rest_word = "...";

// How much of a star's or model's name reaches the deck. The session reads
// each answer into an 80-character variable; of the star's, every line header
// of the deck keeps the first 56 characters (its last field).
constexpr std::size_t star_columns =
    std::min(decltype(deck::RunState::STAR)::size(), deck::place_of(deck::line_header, 3).width);
constexpr std::size_t model_columns = decltype(deck::RunState::MODFILE)::size();

// Where a name is cut and how its warning says so.
struct NameCut {
  // `what`, `keeper` and `holder` are pieces of the warning sentences; `kept` is a length in
  // bytes.
  std::string_view what;
  std::size_t kept;
  std::string_view trailing;  // what the session drops at the end anyway
  std::string_view keeper;
  std::string_view holder;
};
constexpr NameCut star_cut{"the star's name", star_columns, " ", "a line header of the deck keeps",
                           "the line headers get"};
// The session drops trailing blanks and NULs of a file name.
constexpr NameCut model_cut{"the model file's name", model_columns, std::string_view(" \0", 2), "a session reads",
                            "the name read gets"};

// A UTF-8 continuation byte has 10 as its top two bits, so 0xA9 is one and the lead byte 0xC3 is
// not.
constexpr bool is_continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// The bytes of a UTF-8 character before a cut after `cut` bytes of `text`
// and its length, when the cut falls inside one.
struct SplitCharacter {
  std::size_t kept = 0;
  std::size_t length = 0;
};
// Walks back from the cut to the lead byte and compares the length it announces with the bytes
// before the cut. With C3 A9 at offsets 55 and 56 and a cut of 56, the byte at 56 is a
// continuation, the lead at 55 announces 2 bytes, and the result is 1 kept of 2.
std::optional<SplitCharacter> split_character(std::string_view text, std::size_t cut) {
  // A cut splits a character only when the first byte dropped is a continuation byte; a cut at or
  // past the end drops nothing.
  if (cut == 0 || cut >= text.size() || !is_continuation(text[cut])) return std::nullopt;
  std::size_t start = cut;
  while (start > 0 && cut - start < 3 && is_continuation(text[start - 1])) --start;
  // Nothing but continuation bytes back to the start of the text: there is no lead byte to judge
  // by.
  if (start == 0) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[--start]);
  // A byte that cannot lead a multi-byte character gets length 0, which the test on `kept` then
  // turns into no result.
  const std::size_t length = lead >= 0xF8U ? 0 : lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 0;
  const std::size_t kept = cut - start;
  if (kept >= length) return std::nullopt;  // not a character the cut splits: bytes that were not UTF-8 already
  return SplitCharacter{kept, length};
}

constexpr std::string_view keyword_list = "star, vtur, prof, aver, curv, columns, tolerance, units, model";

// How the rows read from here on: the directives in force.
struct RowRules {
  // The layout in force until a columns line replaces it: four words to a row.
  std::vector<Column> columns{Column::wl, Column::tol, Column::ew, Column::code};
  std::optional<std::string> tolerance;  // as written, in the rows' wavelength unit
  bool rest_ignored = false;             // columns ending in ...: a fitter's extra output after the named ones
  bool angstrom = false;                 // units A mA
  bool missing_tolerance_named = false;  // said once per columns line
};

std::string_view section_word(SectionKind kind) {
  switch (kind) {
    case SectionKind::vtur:
      return "vtur";
    case SectionKind::prof:
      return "prof";
    case SectionKind::aver:
      return "aver";
    case SectionKind::curv:
      return "curv";
    case SectionKind::rows_only:
      break;
  }
  return "";
}

// Holds the table being built and the rules in force. An error is recorded and parsing goes on
// with the next line, so one pass reports the faults of the whole table.
class TableParser final : public TableLineReader {
 public:
  TableParser(std::string_view path, TableUse use) : use_(use) { table_.path = std::string(path); }

  // A line longer than its unit keeps cannot be judged from its start.
  void too_long(std::size_t number, std::uint64_t length, std::size_t kept) override {
    // Set before the error is recorded, because error() takes its line from number_.
    number_ = number;
    error(std::to_string(length) + " characters, more than the " + std::to_string(kept) + " a row may hold");
  }

  void line(std::size_t number, std::string_view text) override {
    number_ = number;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (number == 1 && text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());

    // star and model take the rest of their line, '#' included.
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !is_blank(text[end])) ++end;
    // The keyword is compared in lower case, so STAR and Star work as well; the name after it
    // keeps its case.
    const std::string first = lowercase(text.substr(start, end - start));
    if (first == "star" || first == "model") {
      // Exactly one blank after the keyword is dropped. With two blanks before the name, the
      // second one becomes the name's first character.
      const std::string_view rest = end < text.size() ? text.substr(end + 1) : std::string_view{};
      whole_line_item(first, rest);
      return;
    }

    // Cut only after star and model have been dealt with, since a '#' may belong to their names.
    if (const std::size_t comment = text.find('#'); comment != std::string_view::npos) text = text.substr(0, comment);
    const std::vector<std::string_view> words = words_of(text);
    if (words.empty()) return;
    const std::string keyword = lowercase(words.front());
    const std::span<const std::string_view> values = std::span(words).subspan(1);
    if (keyword == "vtur") return section(SectionKind::vtur, values);
    if (keyword == "prof") return section(SectionKind::prof, values);
    if (keyword == "aver") return section(SectionKind::aver, values);
    if (keyword == "curv") return section(SectionKind::curv, values);
    if (keyword == "columns") return columns(values);
    if (keyword == "tolerance") return tolerance(values);
    if (keyword == "units") return units(values);
    // Whatever is not a known keyword is tried as a row, which also reports unknown keywords.
    row(words);
  }

  LineTable finish() override {
    // star_line_ is set by a star line without a name too, so that mistake is reported once, on
    // its own line, and not again here.
    if (use_ == TableUse::build && star_line_ == 0) {
      error_at(1, "the table has no star line (star NAME)");
    }
    std::stable_sort(table_.errors.begin(), table_.errors.end(),
                     [](const TableError& a, const TableError& b) { return a.line < b.line; });
    return std::move(table_);
  }

 private:
  void error(std::string message) { error_at(number_, std::move(message)); }
  void error_at(std::size_t line, std::string message) {
    table_.errors.push_back(TableError{line, std::move(message)});
  }
  void warning(std::string message) { table_.warnings.push_back(TableWarning{number_, std::move(message)}); }

  // A name longer than the session keeps is cut silently, perhaps inside a
  // character, so that the deck holds bytes that are not UTF-8.
  void cut_warning(std::string_view name, const NameCut& cut) {
    // `last` is the index of the last character that counts, so a name fits while it is below
    // `kept`. With 56 kept, an index of 55 means 56 columns and no warning, and 56 means 57
    // columns and a warning. Columns are counted in bytes, so a two-byte character takes two.
    const std::size_t last = name.find_last_not_of(cut.trailing);
    if (last == std::string_view::npos || last < cut.kept) return;
    warning(std::string(cut.what) + " has " + std::to_string(last + 1) + " columns; " + std::string(cut.keeper) +
            " the first " + std::to_string(cut.kept) + ": '" + escaped_text(name.substr(0, cut.kept)) + '\'');
    if (const std::optional<SplitCharacter> split = split_character(name, cut.kept)) {
      warning("the cut falls inside a UTF-8 character: " + std::string(cut.holder) + ' ' + std::to_string(split->kept) +
              " of its " + std::to_string(split->length) + " bytes");
    }
  }

  void name_warnings(const std::string& keyword, std::string_view name) {
    if (keyword == "star") {
      // Only the part of the name that reaches the headers is searched; a '#' beyond the cut is
      // never shown there.
      if (name.substr(0, star_cut.kept).find('#') != std::string_view::npos) {
        warning(
            "a '#' on a star line is part of the star's name, which takes the rest of the line: every line "
            "header of the deck shows it");
      }
      cut_warning(name, star_cut);
    } else {
      cut_warning(name, model_cut);
    }
  }

  void whole_line_item(const std::string& keyword, std::string_view rest) {
    // A dry run uses neither name, so missing, repeated or overlong ones give no error or warning
    // there.
    if (use_ == TableUse::dry_run) return;
    std::optional<std::string>& item = keyword == "star" ? table_.star : table_.model;
    std::size_t& line = keyword == "star" ? star_line_ : model_line_;
    if (line != 0) {
      error("a second " + keyword + " line (the first is line " + std::to_string(line) + ")");
      return;
    }
    // Recorded before the name is checked, so a line with an empty name still counts as the first,
    // and a later one is reported as the second.
    line = number_;
    if (words_of(rest).empty()) {
      error(keyword == "star" ? "star needs the star's name" : "model needs the model file's name");
      return;
    }
    // The rest is stored whole, blanks at both ends included; the length check alone disregards
    // trailing ones.
    item = std::string(rest);
    name_warnings(keyword, rest);
    if (keyword == "model") table_.model_line = number_;
  }

  // The session asks vtur once, first; then prof; then aver as often as
  // wanted; then curv. A section out of that order could not be typed.
  std::optional<std::string> order_error(SectionKind kind) const {
    // Returns the message for a section that cannot come here, or nothing when it can. A repeat is
    // tested before the order, so prof, aver, prof is reported as a second prof section.
    const std::string word(section_word(kind));
    const auto seen = [&](SectionKind k) {
      return std::any_of(table_.sections.begin(), table_.sections.end(),
                         [&](const TableSection& s) { return s.kind == k; });
    };
    const bool repeatable = kind == SectionKind::aver;
    if (!repeatable && seen(kind)) return "a second " + word + " section: a session asks it once";
    for (const TableSection& earlier : table_.sections) {
      // Rests on SectionKind declaring its sections in the session's order, so that a greater
      // value means a later section. aver after aver passes, as the two are equal.
      if (earlier.kind > kind) {
        return word + " after " + std::string(section_word(earlier.kind)) +
               ": a session asks vtur, prof, aver, curv in that order";
      }
    }
    return std::nullopt;
  }

  void section(SectionKind kind, std::span<const std::string_view> values) {
    TableSection section;
    section.kind = kind;
    section.line = number_;
    // Order and values matter only to a build; a dry run takes any sequence of sections and
    // ignores their values.
    if (use_ == TableUse::build) {
      if (const std::optional<std::string> wrong = order_error(kind)) error(*wrong);
      section_values(section, values);
    }
    // Added even after an error, so that the rows below have a section and do not each add an
    // error of their own.
    table_.sections.push_back(std::move(section));
  }

  void section_values(TableSection& section, std::span<const std::string_view> values) {
    switch (section.kind) {
      case SectionKind::vtur:
        if (values.empty() || values.size() > 3) {
          error("vtur takes 1 to 3 velocities, not " + std::to_string(values.size()));
          return;
        }
        for (const std::string_view v : values) {
          if (!answer_value(v)) {
            error("the velocity " + shown_text(v) + " is not a number a session would read");
            return;
          }
          // The velocity is kept as written; answer_value serves only to check that it can be
          // read.
          section.values.emplace_back(v);
        }
        return;
      case SectionKind::curv: {
        if (values.size() != 3) {
          error("curv takes NABLOG MINLOG DABLOG, 3 values, not " + std::to_string(values.size()));
          return;
        }
        // The first value must read as an integer, while the two after it may be any number.
        if (!answer_integer(values[0])) {
          error("NABLOG " + shown_text(values[0]) + " is not an integer a session would read");
          return;
        }
        constexpr std::array<std::string_view, 3> names = {"NABLOG", "MINLOG", "DABLOG"};
        for (std::size_t i = 1; i < 3; ++i) {
          if (!answer_value(values[i])) {
            error(std::string(names[i]) + ' ' + shown_text(values[i]) + " is not a number a session would read");
            return;
          }
        }
        // Reached only when all three values passed, so a curv section holds either three values
        // or none.
        section.values.assign(values.begin(), values.end());
        return;
      }
      case SectionKind::prof:
      case SectionKind::aver:
        if (!values.empty()) {
          error(std::string(section_word(section.kind)) +
                " takes no values; a measured line goes on a line of its own");
        }
        return;
      case SectionKind::rows_only:
        return;
    }
  }

  // Builds the new layout aside and puts it in force only when the whole line is right; after an
  // error the earlier layout stays. 'columns wl - ew code ...' gives wl, skipped, ew, code and
  // lets a row have more than four words.
  void columns(std::span<const std::string_view> values) {
    std::vector<Column> layout;
    bool rest_ignored = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string_view value = values[i];
      if (value == rest_word) {
        // Anywhere else it would ignore the named columns after it.
        if (i + 1 != values.size()) {
          error("... ignores whatever columns follow the named ones, so it comes last");
          return;
        }
        rest_ignored = true;
        break;
      }
      const std::string word = lowercase(value);
      const auto found = std::find_if(column_names.begin(), column_names.end(),
                                      [&](const ColumnName& name) { return name.word == word; });
      if (found == column_names.end()) {
        error("unknown column " + shown_text(value) + "; columns are wl, tol, ew, code and - for one to skip");
        return;
      }
      // The dash may be repeated, once for each column to skip; a named column may come only once.
      if (found->column != Column::skipped && std::find(layout.begin(), layout.end(), found->column) != layout.end()) {
        error("the column " + std::string(found->word) + " is named twice");
        return;
      }
      layout.push_back(found->column);
    }
    // tol is left out of the check because a tolerance line may supply it, even one that comes
    // after this line. Its absence shows only when a row needs it.
    for (const Column needed : {Column::wl, Column::ew, Column::code}) {
      if (std::find(layout.begin(), layout.end(), needed) == layout.end()) {
        error("columns needs wl, ew and code (tol may come from a tolerance line)");
        return;
      }
    }
    rules_.columns = std::move(layout);
    rules_.rest_ignored = rest_ignored;
    // A new layout may lack a tolerance anew, so its first such row is reported again.
    rules_.missing_tolerance_named = false;
  }

  void tolerance(std::span<const std::string_view> values) {
    if (values.size() != 1) {
      error("tolerance takes one value, not " + std::to_string(values.size()));
      return;
    }
    if (!answer_value(values[0])) {
      error("the tolerance " + shown_text(values[0]) + " is not a number a session would read");
      return;
    }
    // Stored unconverted: the units in force at each row decide. After 'tolerance 5', a row read
    // under 'units A mA' gets 0.5 and one under 'units nm pm' gets 5.
    rules_.tolerance = std::string(values[0]);
  }

  void units(std::span<const std::string_view> values) {
    // Case is ignored, which is why 'A mA' is compared as 'a ma'. Any number of words other than
    // two matches neither pair.
    const std::string both = values.size() == 2 ? lowercase(values[0]) + ' ' + lowercase(values[1]) : std::string{};
    if (both == "nm pm") {
      rules_.angstrom = false;
    } else if (both == "a ma") {
      rules_.angstrom = true;
    } else {
      error("units are 'nm pm' (nanometre, picometre) or 'A mA' (Angstrom, milli-Angstrom)");
    }
  }

  // Names the expected columns for the message about a wrong count, for instance 'wavelength,
  // tolerance, equivalent width, species code'.
  std::string layout_names() const {
    std::string names;
    for (const Column column : rules_.columns) {
      if (!names.empty()) names += ", ";
      names += shown_name(column);
    }
    if (rules_.rest_ignored) names += ", ...";
    return names;
  }

  // Checks the line step by step and returns at the first fault, so a row enters the table
  // complete or not at all and gives at most one error.
  void row(const std::vector<std::string_view>& words) {
    const std::string_view first = words.front();
    const bool letter = (first[0] >= 'a' && first[0] <= 'z') || (first[0] >= 'A' && first[0] <= 'Z');
    // A word that starts with a letter but reads as a number is not taken for a mistyped keyword.
    if (letter && !answer_value(first)) {
      error("unknown keyword " + shown_text(first) + "; keywords are " + std::string(keyword_list));
      return;
    }
    const std::size_t named = rules_.columns.size();
    // Without '...' the count must match exactly; with it, extra words at the end are allowed and
    // never looked at.
    if (rules_.rest_ignored ? words.size() < named : words.size() != named) {
      error(counted(words.size(), "column", "columns") + " where " + (rules_.rest_ignored ? "at least " : "") +
            std::to_string(named) + " belong: " + layout_names());
      return;
    }
    // A build needs to know the section of each line; a dry run goes on without one.
    if (use_ == TableUse::build && table_.sections.empty()) {
      error("a measured line before any section: start one with vtur, prof, aver or curv");
      return;
    }

    MeasuredLine line;
    line.row = number_;
    line.angstrom = rules_.angstrom;
    // Indexed by Column, as line.columns and line.written are, so the order must stay that of the
    // enumerators: wl, tol, ew, code. Skipped columns never reach these arrays.
    float* const values[] = {&line.WLOBS, &line.WLTOL, &line.EW, &line.CODE1};
    std::optional<std::string_view> tolerance_written;
    for (std::size_t i = 0; i < named; ++i) {
      const Column column = rules_.columns[i];
      if (column == Column::skipped) continue;
      const auto index = static_cast<std::size_t>(column);
      if (column == Column::tol) tolerance_written = words[i];
      if (!value_of(column, words[i], *values[index], line.columns[index])) return;
      // `written` keeps the table's own text and `columns` the text in the session's units; the
      // two differ for rows in Angstrom.
      line.written[index] = std::string(words[i]);
    }
    if (!tolerance_written) {
      // Each row without a tolerance is dropped, but only the first under a columns line is
      // reported, so that one forgotten directive does not fill the list.
      if (!rules_.tolerance) {
        if (!rules_.missing_tolerance_named) {
          error("no tolerance: the columns have no tol and no tolerance line came before");
          rules_.missing_tolerance_named = true;
        }
        return;
      }
      // Converted here, for each row, under the same units as the row's other values; index 1 is
      // the tolerance's.
      if (!value_of(Column::tol, *rules_.tolerance, line.WLTOL, line.columns[1])) return;
      line.written[1] = *rules_.tolerance;
    }
    // Only a dry run gets here with no section: its rows go into a default one.
    if (table_.sections.empty()) table_.sections.push_back(TableSection{});
    table_.sections.back().rows.push_back(std::move(line));
  }

  // The answer text of one column, converted to the session's units, and its value.
  bool value_of(Column column, std::string_view written, float& value, std::string& text) {
    // A species code has no length unit, so it is never converted. The other three all shrink
    // tenfold: 0.1 nm is 1 Angstrom and 0.1 pm is 1 milli-Angstrom.
    const bool converted = rules_.angstrom && column != Column::code;
    text = converted ? tenth_of(written) : std::string(written);
    const std::optional<float> read = answer_value(text);
    if (!read) {
      // The message quotes the text as written, not the converted one, so it can be found in the
      // table.
      error("the " + std::string(shown_name(column)) + ' ' + shown_text(written) +
            " is not a number a session would read");
      return false;
    }
    value = *read;
    return true;
  }

  TableUse use_;
  LineTable table_;
  // Carried from line to line and not reset by a section line, so a directive holds across
  // sections.
  RowRules rules_;
  std::size_t number_ = 0;
  // 0 means no such line yet, which works because lines are numbered from 1.
  std::size_t star_line_ = 0;
  std::size_t model_line_ = 0;
};

}  // namespace

// Divides by ten by moving the decimal point in the text, so that no digit is lost to rounding.
// For 6707.76 the digits are 670776 with 4 before the point; the point moves to after 3, giving
// 670.776. Sign and exponent are carried over, so -12.5E1 becomes -1.25E1.
std::string tenth_of(std::string_view number) {
  std::size_t i = 0;
  std::string sign;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) sign = number[i++];
  std::string digits;
  std::optional<std::size_t> point;  // digits before the decimal point
  for (; i < number.size(); ++i) {
    if (is_digit(number[i])) {
      digits += number[i];
    } else if (number[i] == '.' && !point) {
      point = digits.size();
    } else {
      // The first other character, a second point included, ends the mantissa; what is left must
      // be an exponent.
      break;
    }
  }
  const std::string_view exponent = number.substr(i);
  // The exponent, kept as written: E, D or Q (either case) with an optional
  // sign, or a sign alone, then digits.
  std::size_t e = 0;
  if (e < exponent.size() && std::string_view("EeDdQq").find(exponent[e]) != std::string_view::npos) ++e;
  if (e < exponent.size() && (exponent[e] == '+' || exponent[e] == '-')) ++e;
  const bool exponent_digits =
      e < exponent.size() && std::all_of(exponent.begin() + static_cast<std::ptrdiff_t>(e), exponent.end(), is_digit);
  // Text that is not a number in this form comes back unchanged, so value_of then judges it
  // exactly as it was written. This covers a text without digits, as well as an E with nothing
  // after it.
  if (digits.empty() || (!exponent.empty() && (e == 0 || !exponent_digits))) return std::string(number);

  // Without a point, all the digits stand before it: 50 has 2 and becomes 5.0.
  const std::size_t before = point.value_or(digits.size());
  std::string mantissa;
  if (before >= 2) {
    mantissa = digits.substr(0, before - 1) + '.' + digits.substr(before - 1);
  } else {
    // 5 is 0.5, .5 is 0.05.
    mantissa = "0." + std::string(1 - before, '0') + digits;
  }
  return sign + mantissa + std::string(exponent);
}

// Splits at line feeds; a last line without one is still read, and one at the very end starts no
// further empty line. Carriage returns are left for line() to remove.
LineTable parse_line_table(std::string_view text, std::string_view path, TableUse use) {
  TableParser parser(path, use);
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    parser.line(++number, text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parser.finish();
}

std::unique_ptr<TableLineReader> own_table_reader(std::string_view path, TableUse use) {
  return std::make_unique<TableParser>(path, use);
}

LineTable read_line_table(textio::Units& units, std::string_view file, TableUse use) {
  const std::string path = open_input_file(units, line_table_unit, file);

  TableParser parser(path, use);
  std::size_t number = 0;
  while (const std::optional<std::string_view> text = units.fetch_record(line_table_unit)) {
    // The full length of the record is compared with the part that was kept; if they differ the
    // row was cut, and reading its start could give a wrong value.
    const std::uint64_t length = units.fetched_length(line_table_unit);
    if (length > text->size()) {
      // Counted like any other line, so the numbers in later messages still match the file.
      parser.too_long(++number, length, text->size());
    } else {
      parser.line(++number, *text);
    }
  }
  // The parser has copied what it keeps, so the unit can be closed before the table is finished.
  units.close_unit(line_table_unit);
  return parser.finish();
}

// Copies the rows section by section, which is the order of the table; which section a row came
// from is lost.
std::vector<MeasuredLine> table_rows(const LineTable& table) {
  std::vector<MeasuredLine> rows;
  for (const TableSection& section : table.sections) rows.insert(rows.end(), section.rows.begin(), section.rows.end());
  return rows;
}

// One line for each warning, with its line feed, in the order they were found; empty when there
// are none.
std::string table_warning_lines(const LineTable& table) {
  std::string lines;
  for (const TableWarning& w : table.warnings) lines += warning_line(table.path, w.line, w.message) + '\n';
  return lines;
}

// Expects a finished table, since finish() is what puts the errors in line order.
std::string table_error_lines(const LineTable& table) {
  std::string lines;
  for (const TableError& e : table.errors) {
    lines += diagnostic(file_line(table.path, e.line), Severity::error, e.message) + '\n';
  }
  return lines;
}

}  // namespace ewdeck::tools
