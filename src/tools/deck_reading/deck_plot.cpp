/*
 * Draws the reduced widths of a deck's lines as one SVG text and writes it to a file. The drawing
 * first collects the distinct species and sorts them, then lays out one panel each in rows of
 * three, scaling each panel's axes to its own points. Lines without a reduced width are counted
 * but not drawn. The writer cuts the text at its line feeds and puts it out record by record, to a
 * temporary that takes the final name after it is closed.
 */
#include "tools/deck_reading/deck_plot.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "textio/file_names.h"
#include "textio/run_leftovers.h"
#include "tools/deck_reading/line_values.h"
#include "tools/table/build_files.h"

namespace ewdeck::tools {

namespace {

// A panel's size and its frame inside it, in SVG user units.
constexpr double panel_width = 360;
// The frame leaves 60 units on the left and 50 below (270 - 30 - 190) for the axis labels, which
// are placed relative to it; a change of one of these sizes has to leave room for them.
constexpr double panel_height = 270;
constexpr double frame_left = 60;
constexpr double frame_top = 30;
constexpr double frame_width = 280;
constexpr double frame_height = 190;
constexpr std::size_t panels_per_row = 3;

// The apostrophe can stay as it is, because the attributes written here stand in double quotes.
// Each text taken from the deck has to pass through here before it enters the SVG.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

struct Axis {
  double low = 0;
  double high = 0;
};

// The data's extent with a twentieth of it on each side, and a unit's width
// around a single value, so that no point sits on the frame.
Axis axis_of(const std::vector<double>& values) {
  // The values must not be empty, as minmax has no result for an empty range; the caller gives an
  // axis of 0 to 1 instead.
  const auto [low, high] = std::ranges::minmax(values);
  const double span = high - low;
  // Equal values would give an axis of no length and a division by zero when points are placed. A
  // single value of 4.2 gets 3.7 to 4.7; values from 0 to 4 get -0.2 to 4.2 by the line below.
  if (span <= 0) return {low - 0.5, high + 0.5};
  return {low - span / 20, high + span / 20};
}

}  // namespace

DeckPlot deck_plot(const DeckContents& deck) {
  // One code for each species, taken from its first line in the deck; other lines are matched to
  // it with same_species, not by equality.
  std::vector<float> codes;
  for (const DeckLine& line : deck.lines) {
    if (std::ranges::none_of(codes, [&](float c) { return same_species(c, line.CODE); })) codes.push_back(line.CODE);
  }
  std::ranges::stable_sort(codes, species_before);

  DeckPlot plot;
  plot.panels = codes.size();
  // Rounded up, so that a last row that is not full still counts: 4 species give (4 + 2) / 3 = 2
  // rows, 3 columns and an image of 1080 by 540.
  const std::size_t rows = (codes.size() + panels_per_row - 1) / panels_per_row;
  const std::size_t columns = std::min(codes.size(), panels_per_row);
  // At least one panel's size, so that a deck without lines still gives an image of 360 by 270 and
  // not one of no size.
  const double width = panel_width * static_cast<double>(std::max<std::size_t>(columns, 1));
  const double height = panel_height * static_cast<double>(std::max<std::size_t>(rows, 1));
  std::string& svg = plot.svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed_digits(width, 0) + "\" height=\"" +
         fixed_digits(height, 0) + "\" viewBox=\"0 0 " + fixed_digits(width, 0) + ' ' + fixed_digits(height, 0) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<title>" + escaped(deck.path) +
         ": reduced equivalent width log10(EW/wavelength) against the lower level's excitation potential</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  for (std::size_t p = 0; p < codes.size(); ++p) {
    // `lines`, `xs` and `ys` run in step, one entry for each point drawn; a line that is left out
    // must enter none of them.
    std::vector<const DeckLine*> lines;
    std::vector<double> xs, ys;
    std::size_t left_out = 0;
    std::string code_text;
    for (const DeckLine& line : deck.lines) {
      if (!same_species(line.CODE, codes[p])) continue;
      // Taken before the width is tested, so that a species with no point at all still shows its
      // code in the panel's title.
      if (code_text.empty()) code_text = line.code_text;
      const std::optional<double> r = reduced_width(line);
      if (!r) {
        ++left_out;
        continue;
      }
      lines.push_back(&line);
      xs.push_back(lower_excitation_ev(line));
      ys.push_back(*r);
    }
    plot.left_out += left_out;
    const std::string name = species_name(codes[p]);
    // Panels fill a row from the left before the next row starts: p = 4 is the second panel of the
    // second row, at 360, 270.
    const double left = panel_width * static_cast<double>(p % panels_per_row);
    const double top = panel_height * static_cast<double>(p / panels_per_row);
    const Axis x = xs.empty() ? Axis{0, 1} : axis_of(xs);
    const Axis y = ys.empty() ? Axis{0, 1} : axis_of(ys);
    svg += "<g class=\"panel\" data-species=\"" + escaped(name) + "\" data-code=\"" + escaped(code_text) +
           "\" data-x-range=\"" + fixed_digits(x.low, 3) + ' ' + fixed_digits(x.high, 3) + "\" data-y-range=\"" +
           fixed_digits(y.low, 3) + ' ' + fixed_digits(y.high, 3) + "\" transform=\"translate(" +
           fixed_digits(left, 0) + ',' + fixed_digits(top, 0) + ")\">\n";
    std::string title = name + " (" + code_text + "): " + counted(lines.size(), "line", "lines");
    if (left_out != 0) title += ", " + std::to_string(left_out) + " of width not positive left out";
    svg += "<text class=\"title\" x=\"" + fixed_digits(frame_left, 0) + "\" y=\"18\" font-weight=\"bold\">" +
           escaped(title) + "</text>\n";
    svg += "<rect class=\"frame\" x=\"" + fixed_digits(frame_left, 0) + "\" y=\"" + fixed_digits(frame_top, 0) +
           "\" width=\"" + fixed_digits(frame_width, 0) + "\" height=\"" + fixed_digits(frame_height, 0) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    // SVG's y grows downwards, so the bottom of the frame is the larger number, 30 + 190 = 220.
    const double bottom = frame_top + frame_height;
    const double right = frame_left + frame_width;
    svg += "<text class=\"x-low\" x=\"" + fixed_digits(frame_left, 0) + "\" y=\"" + fixed_digits(bottom + 14, 0) +
           "\">" + fixed_digits(x.low, 2) + "</text>\n";
    svg += "<text class=\"x-high\" x=\"" + fixed_digits(right, 0) + "\" y=\"" + fixed_digits(bottom + 14, 0) +
           "\" text-anchor=\"end\">" + fixed_digits(x.high, 2) + "</text>\n";
    svg += "<text class=\"y-low\" x=\"" + fixed_digits(frame_left - 4, 0) + "\" y=\"" + fixed_digits(bottom, 0) +
           "\" text-anchor=\"end\">" + fixed_digits(y.low, 2) + "</text>\n";
    svg += "<text class=\"y-high\" x=\"" + fixed_digits(frame_left - 4, 0) + "\" y=\"" +
           fixed_digits(frame_top + 8, 0) + "\" text-anchor=\"end\">" + fixed_digits(y.high, 2) + "</text>\n";
    svg += "<text class=\"x-label\" x=\"" + fixed_digits(frame_left + frame_width / 2, 0) + "\" y=\"" +
           fixed_digits(bottom + 30, 0) + "\" text-anchor=\"middle\">lower level's excitation potential (eV)</text>\n";
    svg += "<text class=\"y-label\" transform=\"translate(14," + fixed_digits(frame_top + frame_height / 2, 0) +
           ") rotate(-90)\" text-anchor=\"middle\">log10(EW/wavelength)</text>\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Scales a value to the frame. On an axis from -0.2 to 4.2, the value 2 lies at 60 + 2.2 /
      // 4.4 * 280 = 200. The ordinate is subtracted from the bottom, so that larger values stand
      // higher.
      const double cx = frame_left + (xs[i] - x.low) / (x.high - x.low) * frame_width;
      const double cy = bottom - (ys[i] - y.low) / (y.high - y.low) * frame_height;
      svg += "<circle class=\"point\" data-record=\"" + std::to_string(lines[i]->record) + "\" data-ep=\"" +
             fixed_digits(xs[i], 3) + "\" data-rw=\"" + fixed_digits(ys[i], 3) + "\" cx=\"" + fixed_digits(cx, 2) +
             "\" cy=\"" + fixed_digits(cy, 2) + "\" r=\"3\" fill=\"steelblue\"><title>" + escaped(lines[i]->wl_text) +
             " nm</title></circle>\n";
      ++plot.points;
    }
    svg += "</g>\n";
  }
  svg += "</svg>\n";
  return plot;
}

std::string write_deck_plot(textio::Units& units, const DeckPlot& plot, std::string_view file) {
  const std::optional<std::string> path = textio::resolve_path(file);
  // Where no path can be resolved, the name is used as it was given.
  const std::string final_path = path ? *path : std::string(file);
  // A signal while the plot is written removes the temporary, as it does a build's.
  textio::remove_leftovers_on_signals();
  BuildTemporary temporary(final_path, plot_unit);
  textio::OpenRequest request{};
  request.number = plot_unit;
  request.name = temporary.path();
  request.status = textio::FileStatus::old_file;
  request.buffered_writes = true;
  units.open_unit(request, final_path);
  std::string_view rest = plot.svg;
  // The text must end in a line feed, as deck_plot leaves it: without one `end` would be npos,
  // `end + 1` would wrap to 0 and nothing would be taken off `rest`.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    units.put_record(plot_unit, rest.substr(0, end), true);
    rest.remove_prefix(end + 1);
  }
  // Closed before the rename, as the writes are buffered: the last records have to be in the
  // temporary before it takes the final name.
  units.close_unit(plot_unit);
  temporary.rename_into_place();
  temporary.keep();
  return final_path;
}

}  // namespace ewdeck::tools
