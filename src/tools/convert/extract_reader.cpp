#include "tools/convert/extract_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "deck/deck_records.h"
#include "textio/digit_words.h"
#include "textio/output_editing.h"
#include "textio/scan_workers.h"
#include "tools/convert/extract_number.h"
#include "tools/convert/list_record.h"
#include "tools/line_list/shown_text.h"
#include "tools/species/species_code.h"

namespace ewdeck::tools {
namespace {

// ---- Lines and fields -------------------------------------------------------

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A field without its blanks and one pair of quotes around it.
std::string_view unquoted(std::string_view text) noexcept {
  text = trimmed(text);
  if (!text.empty() && text.front() == '\'') {
    text.remove_prefix(1);
    if (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 64 + 1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The comma-separated fields of a data line; a comma between quotes does not
// separate. At most `fields.size()`: the count is returned, and one more
// than fits says there were more.
constexpr std::size_t most_fields = 20;
// A field's characters. Plain, so that a line's array is not cleared: only
// the fields found are written and read.
struct FieldText {
  const char* data;
  std::size_t size;
  std::string_view view() const noexcept { return {data, size}; }
};
using Fields = std::array<FieldText, most_fields>;

// The first comma from `at` on, or `end`. Most fields are a number of a few
// characters: their comma is in the next eight, found in one word, where a
// call of memchr would cost more than the search.
const char* next_comma(const char* at, const char* end) noexcept {
  using namespace textio::digit_words;
  if (end - at >= 8) {
    if (const std::uint64_t commas = bytes_equal(text_word(at), ','); commas != 0)
      return at + std::countr_zero(commas) / 8;
    at += 8;
  }
  const void* const comma = at < end ? std::memchr(at, ',', static_cast<std::size_t>(end - at)) : nullptr;
  return comma == nullptr ? end : static_cast<const char*>(comma);
}

std::size_t split_fields(std::string_view line, Fields& fields) noexcept {
  // A field that starts with a quote (after blanks) runs to its closing quote;
  // the search is by memchr, since the references make a line long.
  std::size_t count = 0;
  const char* at = line.data();
  const char* const end = line.data() + line.size();
  for (;;) {
    const char* field_end = at;
    while (field_end < end && *field_end == ' ') ++field_end;
    if (field_end < end && *field_end == '\'') {
      const void* close = std::memchr(field_end + 1, '\'', static_cast<std::size_t>(end - field_end - 1));
      field_end = close == nullptr ? end : static_cast<const char*>(close) + 1;
    }
    field_end = next_comma(field_end, end);
    if (count == fields.size()) return count + 1;
    fields[count++] = {at, static_cast<std::size_t>(field_end - at)};
    if (field_end == end) return count;
    at = field_end + 1;
  }
}

bool contains(std::string_view text, std::string_view word) noexcept {
  return text.find(word) != std::string_view::npos;
}

bool is_blank(std::string_view line) noexcept { return trimmed(line).empty(); }

// A data line: the species (quoted or not, starting with a letter) before the
// first comma, then at least four more fields. The
// stellar extract's model and abundance lines, quoted too, are not.
bool looks_like_data(std::string_view line) noexcept {
  const std::string_view text = trimmed(line);
  if (text.empty()) return false;
  const bool quoted = text.front() == '\'';
  const std::size_t species_end = quoted ? text.find('\'', 1) : text.find(',');
  if (species_end == std::string_view::npos) return false;
  const std::string_view species = quoted ? text.substr(1, species_end - 1) : text.substr(0, species_end);
  const std::string_view name = trimmed(species);
  if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return false;
  if (contains(name, ":")) return false;
  std::size_t at = quoted ? species_end + 1 : species_end;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || text[at] != ',') return false;
  // Three more commas (found by memchr: the line is long) make at least four more fields.
  for (int commas = 0; commas < 3; ++commas) {
    const void* comma = std::memchr(text.data() + at + 1, ',', text.size() - at - 1);
    if (comma == nullptr) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(comma) - text.data());
  }
  return true;
}

// ---- The header ---------------------------------------------------------------

enum class Column : std::uint8_t {
  species,
  wavelength,
  loggf,
  e_low,
  j_low,
  e_up,
  j_up,
  lande_low,
  lande_up,
  lande_mean,
  rad,
  stark,
  waals,
  depth,
  vmic,
  references
};

struct Layout {
  std::array<Column, most_fields> columns{};
  std::size_t count = 0;
  void add(Column c) noexcept { columns[count++] = c; }
};

Layout layout_of(const ExtractHeader& header) noexcept {
  Layout layout;
  layout.add(Column::species);
  layout.add(Column::wavelength);
  if (header.format == ExtractFormat::short_format) {
    layout.add(Column::e_low);
    if (header.vmic) layout.add(Column::vmic);
    layout.add(Column::loggf);
    layout.add(Column::rad);
    layout.add(Column::stark);
    layout.add(Column::waals);
    layout.add(Column::lande_mean);
    if (header.depth) layout.add(Column::depth);
    layout.add(Column::references);
  } else {
    for (const Column c : {Column::loggf, Column::e_low, Column::j_low, Column::e_up, Column::j_up, Column::lande_low,
                           Column::lande_up, Column::lande_mean, Column::rad, Column::stark, Column::waals})
      layout.add(c);
    if (header.depth) layout.add(Column::depth);
  }
  return layout;
}

// A setting read from one of the two places, and where.
template <typename T>
struct Said {
  std::optional<T> value;
  std::uint64_t line = 0;
};

struct HeaderWords {
  Said<WaveUnit> wave_unit;
  Said<Medium> medium;
  Said<EnergyUnit> energy_unit;
  Said<ExtractFormat> format;
  Said<ExtractKind> kind;
};

// "# waveunit angstrom" and the like, inside "# begin request" ... "# end request".
void read_request_line(std::string_view line, std::uint64_t number, HeaderWords& said) {
  std::string_view text = trimmed(line.substr(1));
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto word_after = [&](std::string_view key) -> std::string_view {
    if (!std::string_view(lower).starts_with(key)) return {};
    return trimmed(std::string_view(lower).substr(key.size()));
  };
  if (const std::string_view v = word_after("waveunit"); !v.empty()) {
    if (v == "angstrom" || v == "a") said.wave_unit = {WaveUnit::angstrom, number};
    if (v == "nm") said.wave_unit = {WaveUnit::nm, number};
  } else if (const std::string_view e = word_after("energyunit"); !e.empty()) {
    if (e == "ev") said.energy_unit = {EnergyUnit::ev, number};
    if (e == "cm-1" || e == "cm^-1" || e == "1/cm") said.energy_unit = {EnergyUnit::per_cm, number};
  } else if (const std::string_view m = word_after("medium"); !m.empty()) {
    if (m == "air") said.medium = {Medium::air, number};
    if (m == "vacuum") said.medium = {Medium::vacuum, number};
  } else if (lower == "short format") {
    said.format = {ExtractFormat::short_format, number};
  } else if (lower == "long format") {
    said.format = {ExtractFormat::long_format, number};
  } else if (lower == "extract all") {
    said.kind = {ExtractKind::all, number};
  } else if (lower == "extract stellar") {
    said.kind = {ExtractKind::stellar, number};
  }
}

struct ColumnWords {
  std::optional<WaveUnit> wave_unit;
  std::optional<Medium> medium;
  std::optional<EnergyUnit> energy_unit;
  bool energy_disagrees = false;
  bool long_format = false;
  bool vmic = false;
  bool depth = false;
};

// The energy unit of a column whose header word starts with `name`: "E_low(eV)".
std::optional<EnergyUnit> energy_word(std::string_view line, std::string_view name) {
  const std::size_t at = line.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(at + name.size());
  if (rest.starts_with("(eV)")) return EnergyUnit::ev;
  if (rest.starts_with("(cm^-1)") || rest.starts_with("(cm-1)")) return EnergyUnit::per_cm;
  return std::nullopt;
}

ColumnWords read_column_header(std::string_view line) {
  ColumnWords words;
  for (const auto& [word, medium] :
       {std::pair{std::string_view("WL_air("), Medium::air}, std::pair{std::string_view("WL_vac("), Medium::vacuum}}) {
    const std::size_t at = line.find(word);
    if (at == std::string_view::npos) continue;
    words.medium = medium;
    const std::string_view rest = line.substr(at + word.size());
    if (rest.starts_with("A)")) words.wave_unit = WaveUnit::angstrom;
    if (rest.starts_with("nm)")) words.wave_unit = WaveUnit::nm;
  }
  std::optional<EnergyUnit> low = energy_word(line, "E_low");
  if (!low) low = energy_word(line, "Excit");
  const std::optional<EnergyUnit> up = energy_word(line, "E_up");
  words.energy_unit = low ? low : up;
  words.energy_disagrees = low && up && *low != *up;
  words.long_format = contains(line, "E_up") || contains(line, "J lo");
  words.vmic = contains(line, "Vmic");
  words.depth = contains(line, "depth");
  return words;
}

constexpr std::string_view wave_unit_name(WaveUnit u) { return u == WaveUnit::angstrom ? "Angstrom" : "nm"; }
constexpr std::string_view medium_name(Medium m) { return m == Medium::air ? "air" : "vacuum"; }
constexpr std::string_view energy_name(EnergyUnit u) { return u == EnergyUnit::ev ? "eV" : "cm^-1"; }

// The column header and the request block, when both say a setting, must say the same.
template <typename T>
bool agree(const Said<T>& request, const std::optional<T>& header, std::optional<T>& out) noexcept {
  if (request.value && header && *request.value != *header) return false;
  out = header ? header : request.value;
  return true;
}

// The lines of a record, or of a kind that holds none, as the segmentation finds them.
struct DataGroup {
  std::size_t line = 0;   // index of the data line
  std::size_t terms = 0;  // the long format's lines after it that belong to it (up to 3)
};

// ---- One record ----------------------------------------------------------------

struct Converter {
  const ExtractHeader& header;
  const Layout& layout;
  std::span<const std::string_view> lines;

  // Each line's record is packed in its own slot of the reading's records,
  // in place; a slot whose line stays 0 was not written.
  const RecordPacking& packing;
  char* slots;
  std::uint64_t* slot_lines;
  std::vector<ExtractDiagnostic>* diagnostics;
  std::uint64_t errors = 0;
  std::uint64_t packed_waals = 0;

  // The species already read, found by their names: an extract holds some
  // tens of species, many lines each, and reading a name is the dearest part
  // of a line. Only species that could be coded are kept; a name is at most
  // 16 characters here, as two words, so that finding it takes two compares.
  struct KnownSpecies {
    std::uint64_t first = 0;  // the name's characters 1-8 and 9-16, zeros after its end
    std::uint64_t second = 0;
    std::size_t size = 0;                               // 0: a free slot
    std::array<char, deck::code_place.width> edited{};  // CODE as its field holds it, edited once
  };
  // A power of two, many times the species of an extract; a name is looked
  // for in its own slot and the next few, and put in the first free one.
  static constexpr std::size_t known_slots = 512;
  static constexpr std::size_t known_probes = 8;
  std::array<KnownSpecies, known_slots> known{};
  KnownSpecies longer_name{};  // a name too long for a slot, or with its slots full: read again each time

  // The species' CODE field, or null when the list cannot code it.
  // `line_end` is the end of the field's line: a name with 16 characters of
  // its line from its first on is loaded as two words straight from the line.
  const KnownSpecies* species_code(std::string_view field, const char* line_end) noexcept {
    using namespace textio::digit_words;
    const std::string_view text = unquoted(field);
    KnownSpecies* slot = &longer_name;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    const bool fits = !text.empty() && text.size() <= 16;
    if (fits) {
      const auto size = static_cast<unsigned>(text.size());
      if (line_end - text.data() >= 16) {
        first = text_word(text.data()) & first_bytes(size);
        second = size > 8 ? text_word(text.data() + 8) & first_bytes(size - 8) : 0;
      } else {
        std::array<char, 16> bytes{};
        std::memcpy(bytes.data(), text.data(), text.size());
        first = text_word(bytes.data());
        second = text_word(bytes.data() + 8);
      }
      // Fibonacci hashing: the product's top bits depend on every bit of the name.
      const std::uint64_t mixed = (first ^ (second * 0xC2B2AE3D27D4EB4FULL) ^ text.size()) * 0x9E3779B97F4A7C15ULL;
      const auto home = static_cast<std::size_t>(mixed >> (64 - std::bit_width(known_slots - 1)));
      for (std::size_t probe = 0; probe < known_probes; ++probe) {
        KnownSpecies& k = known[(home + probe) & (known_slots - 1)];
        if (k.size == text.size() && k.first == first && k.second == second) return &k;
        if (k.size == 0) {
          slot = &k;
          break;
        }
      }
    }
    const SpeciesReading species = read_species(text, SpeciesConvention::name);
    if (!species.code) return nullptr;
    // The code's digits as a decimal with two places: rounded once, as the list's reader rounds 26.01.
    std::array<char, 12> digits{};
    const std::int32_t hundredths = std::max(species.code->hundredths, std::int32_t{0});
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), hundredths);
    const std::string_view digit_text(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
    float code = 0;
    read_extract_float(digit_text, -2, code);
    textio::edit_fixed(code, deck::code_place.width, deck::code_place.digits, slot->edited.data());
    if (slot != &longer_name) {
      slot->first = first;
      slot->second = second;
      slot->size = text.size();
    }
    return slot;
  }

  void error(std::size_t index, std::string message) {
    diagnostics->push_back({index + 1, Severity::error, std::move(message)});
    ++errors;
  }

  void convert(const DataGroup& group, std::size_t slot);
};

// A field's number: where it stands when plain, else by the general reading of the field without its quotes.
NumberReading read_field(std::string_view text, std::int64_t shift, float& out) noexcept {
  if (read_plain_field(text, shift, out)) return NumberReading::ok;
  return read_extract_float(unquoted(text), shift, out);
}

NumberReading read_field(std::string_view text, std::int64_t shift, double& out) noexcept {
  if (read_plain_field(text, shift, out)) return NumberReading::ok;
  return read_extract_double(unquoted(text), shift, out);
}

std::string field_message(std::string_view what, std::string_view text, std::string_view why) {
  return std::string(what) + ' ' + shown_text(unquoted(text)) + ": " + std::string(why);
}

// The level's label, LABEL or LABELP: the last part of its configuration and
// its term ("5s 3D", "(3P*) z5S*"), or only the term when both do not fit
// in 10 columns, cut to 10. The first word of the line is the coupling.
std::array<char, 10> level_label(std::string_view line) noexcept {
  std::array<char, 10> label{};
  label.fill(' ');
  std::string_view text = unquoted(line);
  std::array<std::string_view, 3> words{};  // the coupling, the configuration's last word, the term
  std::size_t count = 0;
  while (!text.empty()) {
    text = trimmed(text);
    const std::size_t end = std::min(text.find(' '), text.size());
    if (end == 0) break;
    const std::string_view word = text.substr(0, end);
    if (count < 3) {
      words[count++] = word;
    } else {
      words[1] = words[2];
      words[2] = word;
    }
    text.remove_prefix(end);
  }
  if (count < 2) return label;
  const std::string_view term = words[count - 1];
  std::string_view configuration = count == 3 ? words[1] : std::string_view{};
  if (const std::size_t point = configuration.rfind('.'); point != std::string_view::npos)
    configuration.remove_prefix(point + 1);
  std::size_t at = 0;
  if (!configuration.empty() && configuration.size() + 1 + term.size() <= label.size()) {
    for (const char c : configuration) label[at++] = c;
    label[at++] = ' ';
  }
  for (std::size_t i = 0; i < term.size() && at < label.size(); ++i) label[at++] = term[i];
  return label;
}

// REF: the log gf's reference code ("gf:K16" gives K16), cut to 4; blank when none is given.
std::array<char, 4> reference_code(std::string_view text) noexcept {
  std::array<char, 4> ref{' ', ' ', ' ', ' '};
  const std::size_t at = text.find("gf:");
  if (at == std::string_view::npos) return ref;
  for (std::size_t i = at + 3, k = 0; i < text.size() && k < ref.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\'' || c == '\t') break;
    ref[k++] = static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f ? c : '?';
  }
  return ref;
}

void Converter::convert(const DataGroup& group, std::size_t slot) {
  const std::string_view line = lines[group.line];
  Fields fields;
  std::size_t count = split_fields(line, fields);
  // Stellar extracts end a line with a comma.
  if (count == layout.count + 1 && is_blank(fields[layout.count].view())) --count;
  if (count != layout.count) {
    error(group.line, std::to_string(layout.count) + " fields expected in a " +
                          (header.format == ExtractFormat::long_format ? "long" : "short") + "-format line, " +
                          (count > most_fields ? "more than " + std::to_string(most_fields) : std::to_string(count)) +
                          " found");
    return;
  }
  if (header.format == ExtractFormat::long_format && group.terms < 3) {
    error(group.line, "a long-format line without its three lines of terms and references after it");
    return;
  }

  ListLine out;
  const KnownSpecies* species_field = nullptr;
  std::string_view references;
  for (std::size_t i = 0; i < layout.count; ++i) {
    const Column column = layout.columns[i];
    const std::string_view text = fields[i].view();
    if (column == Column::species) {
      species_field = species_code(text, line.data() + line.size());
      if (species_field == nullptr) {
        const SpeciesReading species = read_species(text, SpeciesConvention::name);
        return error(group.line, field_message("species", text, species.reason));
      }
      continue;
    }
    if (column == Column::references) {
      references = text;
      continue;
    }
    switch (column) {
      case Column::wavelength: {
        // An Angstrom's point is one place further right than a nm's.
        const std::int64_t shift = header.wave_unit == WaveUnit::angstrom ? -1 : 0;
        NumberReading read = NumberReading::ok;
        if (header.medium == Medium::vacuum) {
          double vacuum = 0;
          read = read_field(text, shift, vacuum);
          out.wl = static_cast<float>(vacuum_to_air_nm(vacuum));
        } else {
          read = read_field(text, shift, out.wl);
        }
        if (read == NumberReading::not_a_number)
          return error(group.line, field_message("wavelength", text, "not a number"));
        if (read != NumberReading::ok || !(out.wl > 0.0F))
          return error(group.line, field_message("wavelength", text, "not a positive wavelength"));
        break;
      }
      case Column::e_low:
      case Column::e_up: {
        double energy = 0;
        const NumberReading read = read_field(text, 0, energy);
        if (read == NumberReading::not_a_number) return error(group.line, field_message("value", text, "not a number"));
        if (read != NumberReading::ok) return error(group.line, field_message("energy", text, "out of range"));
        if (header.energy_unit == EnergyUnit::ev) energy *= per_cm_per_ev;
        (column == Column::e_low ? out.e : out.ep) = static_cast<float>(energy);
        break;
      }
      case Column::lande_low:
      case Column::lande_up: {
        double factor = 0;
        const NumberReading read = read_field(text, 0, factor);
        if (read == NumberReading::not_a_number) return error(group.line, field_message("value", text, "not a number"));
        if (read != NumberReading::ok) return error(group.line, field_message("Lande factor", text, "out of range"));
        // 99 is the extract's "no value"; the list's is 0.
        const double thousandths = factor >= 99.0 ? 0.0 : std::round(factor * 1000.0);
        if (!(std::fabs(thousandths) <= 99'999.0))
          return error(group.line, field_message("Lande factor", text, "does not fit the list's I5 field"));
        (column == Column::lande_low ? out.lande : out.landeg) = static_cast<std::int32_t>(thousandths);
        break;
      }
      default: {
        float value = 0;
        const NumberReading read = read_field(text, 0, value);
        if (read == NumberReading::not_a_number) return error(group.line, field_message("value", text, "not a number"));
        if (read != NumberReading::ok) return error(group.line, field_message("value", text, "out of range"));
        switch (column) {
          case Column::loggf:
            out.gflog = value;
            break;
          case Column::j_low:
            out.xj = value;
            break;
          case Column::j_up:
            out.xjp = value;
            break;
          case Column::rad:
            out.gammar = value;
            break;
          case Column::stark:
            out.gammas = value;
            break;
          case Column::waals:
            if (value > 0.0F) {
              diagnostics->push_back({group.line + 1, Severity::warning,
                                      "van der Waals value " + shown_text(trimmed(text)) +
                                          " is the packed cross-section and velocity exponent, which the list "
                                          "cannot hold: written as no value (0.00)"});
              ++packed_waals;
            } else {
              out.gammaw = value;
            }
            break;
          default:
            break;  // Vmic, the central depth and the mean Lande factor have no field
        }
      }
    }
  }
  if (header.format == ExtractFormat::long_format) {
    out.label = level_label(lines[group.line + 1]);
    out.labelp = level_label(lines[group.line + 2]);
    references = lines[group.line + 3];
  }
  out.ref = reference_code(references);

  // Edited whole here, where it stays in the cache, and kept packed.
  std::array<char, list_record_columns> record;
  // CODE, the same for every line of a species, is edited once for it (out.code stays 0: no edit).
  const int overflowed = edit_list_record(out, record);
  std::memcpy(record.data() + deck::code_place.first, species_field->edited.data(), deck::code_place.width);
  if (overflowed >= 0) {
    return error(group.line,
                 "the value of " + std::string(list_field_name(overflowed)) + " does not fit the list's field");
  }
  // A wavelength below half the field's last decimal would be written as 0.0000, which is no wavelength.
  if (std::none_of(record.begin(), record.begin() + 11, [](char c) { return c >= '1' && c <= '9'; }))
    return error(group.line, "the wavelength rounds to 0 in the list's WL field");
  packing.pack(record, slots + slot * packing.width());
  slot_lines[slot] = group.line + 1;
}

// ---- The whole extract -----------------------------------------------------------

struct Segments {
  std::vector<DataGroup> groups;
  std::vector<ExtractDiagnostic> diagnostics;
  std::array<std::uint64_t, skipped_kinds> skipped{};
  std::uint64_t errors = 0;
};

void count(Segments& s, SkippedKind kind) { ++s.skipped[static_cast<std::size_t>(kind)]; }

// Sorts every line after the column header into a record's lines or a kind
// that holds none, in one cheap pass that reads no number.
Segments segment(std::span<const std::string_view> lines, const ExtractHeader& header) {
  Segments s;
  s.groups.reserve(lines.size() - std::min(header.first_data_line, lines.size()));  // pages only as they fill
  bool in_references = false;
  bool in_abundances = false;
  std::size_t models = 0;
  const std::size_t terms = header.format == ExtractFormat::long_format ? 3 : 0;
  for (std::size_t i = header.first_data_line; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view text = trimmed(line);
    if (text.empty()) {
      count(s, SkippedKind::blank);
    } else if (text.front() == '#') {
      count(s, SkippedKind::comment);
    } else if (in_references) {
      count(s, SkippedKind::reference);
    } else if (looks_like_data(line)) {
      DataGroup group{i, 0};
      while (group.terms < terms && i + 1 < lines.size() && !looks_like_data(lines[i + 1])) {
        ++i;
        ++group.terms;
      }
      s.groups.push_back(group);
    } else if (text.front() == '*') {
      count(s, SkippedKind::note);
    } else if (text.starts_with("References:")) {
      in_references = true;
      count(s, SkippedKind::reference);
    } else if (in_abundances || contains(text, ":") || contains(text, "END")) {
      // 'H :  0.92','He: -1.11', ... up to 'END', quoted or not.
      in_abundances = !contains(text, "END");
      count(s, SkippedKind::abundance);
    } else if (std::count(text.begin(), text.end(), ',') <= 1 &&
               (contains(text, ".atm") || (header.kind == ExtractKind::stellar && models == 0))) {
      // The stellar extract's model, 'model_T05750G40.atm', quoted or not.
      ++models;
      count(s, SkippedKind::model);
      in_abundances = true;
    } else {
      s.diagnostics.push_back({i + 1, Severity::error, "not a line of a line-database extract: " + shown_text(text)});
      ++s.errors;
    }
  }
  return s;
}

bool refuse(ExtractReading& reading, std::uint64_t line, std::string reason) {
  reading.header.reset();
  reading.refusal = std::move(reason);
  reading.refusal_line = line;
  return false;
}

// Reads the header up to the column header; false (and the reason) when the
// extract's layout or units cannot be read from it.
bool read_header(std::span<const std::string_view> lines, ExtractReading& reading) {
  HeaderWords said;
  bool in_request = false;
  ExtractHeader header;
  std::optional<std::size_t> column_header;
  std::optional<ColumnWords> words;
  for (std::size_t i = 0; i < lines.size() && !column_header; ++i) {
    const std::string_view text = trimmed(lines[i]);
    if (text.empty()) {
      ++reading.skipped[static_cast<std::size_t>(SkippedKind::blank)];
    } else if (text.front() == '#') {
      ++reading.skipped[static_cast<std::size_t>(SkippedKind::comment)];
      if (contains(text, "begin request")) in_request = true;
      if (contains(text, "end request")) in_request = false;
      if (in_request) read_request_line(text, i + 1, said);
    } else if (contains(text, "WL_") || text.starts_with("Elm Ion") || text.starts_with("Spec Ion")) {
      ++reading.skipped[static_cast<std::size_t>(SkippedKind::header)];
      column_header = i;
      words = read_column_header(text);
    } else if (looks_like_data(text)) {
      return refuse(reading, i + 1, "a line of data before the column header: the units cannot be read");
    } else {
      if (contains(text, "Wavelength region")) said.kind = {ExtractKind::stellar, i + 1};
      ++reading.skipped[static_cast<std::size_t>(SkippedKind::header)];
    }
  }
  if (!column_header)
    return refuse(reading, 0,
                  "no column header (WL_air(A), WL_vac(A), ...): not a line-database "
                  "extract, or its units cannot be read");
  const std::uint64_t at = *column_header + 1;
  header.first_data_line = *column_header + 1;
  std::optional<WaveUnit> wave_unit;
  std::optional<Medium> medium;
  std::optional<EnergyUnit> energy_unit;
  if (words->energy_disagrees) return refuse(reading, at, "the column header gives the two levels in two units");
  if (!agree(said.wave_unit, words->wave_unit, wave_unit))
    return refuse(
        reading, at,
        "the column header's wavelength unit is not the request's (line " + std::to_string(said.wave_unit.line) + ")");
  if (!agree(said.medium, words->medium, medium))
    return refuse(reading, at,
                  "the column header's medium is not the request's (line " + std::to_string(said.medium.line) + ")");
  if (!agree(said.energy_unit, words->energy_unit, energy_unit))
    return refuse(
        reading, at,
        "the column header's energy unit is not the request's (line " + std::to_string(said.energy_unit.line) + ")");
  if (!wave_unit || !medium) return refuse(reading, at, "the wavelength's unit or medium cannot be read");
  if (!energy_unit) return refuse(reading, at, "the energies' unit cannot be read");
  const ExtractFormat format = words->long_format ? ExtractFormat::long_format : ExtractFormat::short_format;
  if (said.format.value && *said.format.value != format)
    return refuse(reading, at,
                  "the column header's format is not the request's (line " + std::to_string(said.format.line) + ")");
  header.format = format;
  header.kind = said.kind.value.value_or(words->depth || words->vmic ? ExtractKind::stellar : ExtractKind::all);
  header.wave_unit = *wave_unit;
  header.medium = *medium;
  header.energy_unit = *energy_unit;
  header.vmic = words->vmic;
  header.depth = words->depth;
  reading.header = header;
  return true;
}

struct Piece {
  std::vector<ExtractDiagnostic> diagnostics;
  std::uint64_t errors = 0;
  std::uint64_t packed_waals = 0;
};

}  // namespace

std::size_t ExtractReading::record_count() const noexcept { return records.size() / packing.width(); }

std::string ExtractReading::record(std::size_t i) const {
  std::string whole(list_record_columns, ' ');
  packing.unpack(records.data() + i * packing.width(),
                 std::span<char, list_record_columns>(whole.data(), whole.size()));
  return whole;
}

double vacuum_to_air_nm(double vacuum_nm) noexcept {
  if (!(vacuum_nm > 200.0)) return vacuum_nm;
  const double s = 1000.0 / vacuum_nm;  // 10^4 / lambda in Angstrom
  const double s2 = s * s;
  const double n = 1.0 + 0.0000834254 + 0.02406147 / (130.0 - s2) + 0.00015998 / (38.9 - s2);
  return vacuum_nm / n;
}

std::string header_summary(const ExtractHeader& header) {
  std::string text = header.format == ExtractFormat::long_format ? "long format" : "short format";
  text += header.kind == ExtractKind::stellar ? ", extract stellar, " : ", extract all, ";
  text += wave_unit_name(header.wave_unit);
  text += " in ";
  text += medium_name(header.medium);
  text += ", ";
  text += energy_name(header.energy_unit);
  return text;
}

ExtractReading read_extract(std::string_view text, std::size_t threads) {
  const std::vector<std::string_view> lines = split_lines(text);
  return read_extract_lines(lines, threads);
}

ExtractReading read_extract_lines(std::span<const std::string_view> lines, std::size_t threads) {
  ExtractReading reading;
  if (!read_header(lines, reading)) return reading;
  const ExtractHeader& header = *reading.header;
  const Layout layout = layout_of(header);
  Segments segments = segment(lines, header);
  for (std::size_t k = 0; k < skipped_kinds; ++k) reading.skipped[k] += segments.skipped[k];

  const std::size_t groups = segments.groups.size();
  const std::size_t pieces = lines.size() < parallel_extract_lines ? 1 : std::clamp<std::size_t>(threads, 1, 64);
  std::vector<Piece> results(pieces);
  reading.packing = RecordPacking(header.format == ExtractFormat::long_format);
  const std::size_t width = reading.packing.width();
  reading.records.resize(groups * width);
  reading.record_lines.assign(groups, 0);
  auto task = [&](std::size_t p) {
    Piece& piece = results[p];
    const std::size_t first = groups * p / pieces;
    const std::size_t last = groups * (p + 1) / pieces;
    Converter converter{header,
                        layout,
                        lines,
                        reading.packing,
                        reading.records.data(),
                        reading.record_lines.data(),
                        &piece.diagnostics};
    for (std::size_t g = first; g < last; ++g) converter.convert(segments.groups[g], g);
    piece.errors = converter.errors;
    piece.packed_waals = converter.packed_waals;
  };
  if (pieces == 1) {
    task(0);
  } else {
    textio::scan_workers().run(pieces, task);
  }

  // The slots of lines not written go; the others close up, in order.
  std::size_t kept = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    if (reading.record_lines[g] == 0) continue;
    if (kept != g) {
      std::memmove(reading.records.data() + kept * width, reading.records.data() + g * width, width);
      reading.record_lines[kept] = reading.record_lines[g];
    }
    ++kept;
  }
  reading.records.resize(kept * width);
  reading.record_lines.resize(kept);
  reading.diagnostics = std::move(segments.diagnostics);
  reading.errors = segments.errors;
  for (Piece& piece : results) {
    for (ExtractDiagnostic& d : piece.diagnostics) reading.diagnostics.push_back(std::move(d));
    reading.errors += piece.errors;
    reading.packed_waals += piece.packed_waals;
  }
  // Usually in order already (no line the segmentation named): then not sorted again, nor its buffer taken.
  const auto by_line = [](const ExtractDiagnostic& a, const ExtractDiagnostic& b) { return a.line < b.line; };
  if (!std::is_sorted(reading.diagnostics.begin(), reading.diagnostics.end(), by_line))
    std::stable_sort(reading.diagnostics.begin(), reading.diagnostics.end(), by_line);
  return reading;
}

}  // namespace ewdeck::tools
