// How a tool writes a listing: the text table a person reads, or the same
// rows as data for a spreadsheet or a script (listing_writer.h).
#pragma once

#include <optional>
#include <string_view>

namespace ewdeck::tools {

enum class ListingFormat { text, csv, json };

// The value of --format as the command line names it; nullopt for a name it does not know.
constexpr std::optional<ListingFormat> listing_format_named(std::string_view name) noexcept {
  if (name == "text") return ListingFormat::text;
  if (name == "csv") return ListingFormat::csv;
  if (name == "json") return ListingFormat::json;
  return std::nullopt;
}

// The names --format takes, as a usage error lists them.
inline constexpr std::string_view listing_format_names = "text, csv or json";

}  // namespace ewdeck::tools
