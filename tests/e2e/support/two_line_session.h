// A plain session that writes to every file it has: a PROF section with two
// lines found in the line list, then the model splice. Tests of failures use
// it to know every record a run writes, in the order written, so that a run
// cut short can be checked record by record.
#pragma once

#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/session.h"

namespace e2e::two_line {

inline const std::string star = "HD 140283";
inline const std::vector<std::string> model_cards{"TEFF   5700.  GRAVITY 3.70000", "TITLE made-up model",
                                                  "READ DECK6 3 RHOX,T,P"};

inline void prepare(const Session& s) {
  s.line_list({fe1_438(), fe2_492()});
  std::vector<std::string> model;
  for (const auto& card : model_cards) model.push_back(card);
  s.put("model.dat", lines(model));
}

inline std::string answers() {
  return script({star, "0", "1", "1", "438.35", "0.01", "12.5", "26", "1", "492.39", "0.01", "20.1", "26.01", "0", "0",
                 "0", "1", "model.dat"});
}

inline std::vector<std::string> deck_records() {
  const DeckLine fe1 = matched(fe1_438(), fe1_nelion);
  const DeckLine fe2 = matched(fe2_492(), fe2_nelion);
  std::vector<std::string> deck{card80("PROF"),
                                line_header(12.5f, 438.35f, star),
                                record_a(fe1),
                                record_b(fe1),
                                line_header(20.1f, 492.39f, star),
                                record_a(fe2),
                                record_b(fe2),
                                card80("END")};
  for (const auto& card : model_cards) deck.push_back(card80(card));
  append(deck, {card80("MOLECULES ON"), card80("READ MOLECULES"), card80("OPACITY ON HLINES"), card80("BEGIN"),
                card80("END"), card80("STOP")});
  return deck;
}

inline std::vector<std::string> journal_records() {
  std::vector<std::string> journal{card80("PROF")};
  append(journal, journal_entry(journalled(438.35f, 0.01f, 12.5f, matched(fe1_438(), fe1_nelion))));
  append(journal, journal_entry(journalled(492.39f, 0.01f, 20.1f, matched(fe2_492(), fe2_nelion))));
  return journal;
}

inline std::string shown() {
  using namespace prompt;
  const std::string entry = line_entry();
  return e2e::shown({prompt::star, vtur, prof, line, entry, line, entry, line, aver, curv, end_of_data, model});
}

// The first n records of a list, as they stand in a file.
inline std::string first(const std::vector<std::string>& records, std::size_t n) {
  return lines(std::vector<std::string>(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n)));
}

// True when `file` is some number of whole records from the start of `records`.
inline bool whole_records_from_start(const std::string& file, const std::vector<std::string>& records) {
  for (std::size_t n = 0; n <= records.size(); ++n) {
    if (file == first(records, n)) return true;
  }
  return false;
}

}  // namespace e2e::two_line
