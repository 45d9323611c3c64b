#include "deck/question_flow.h"
#include "textio/fatal_report.h"
#include "textio/io_error.h"
#include "textio/standard_streams.h"
#include "textio/units.h"

int main() {
  ewdeck::textio::prepare_standard_streams();
  ewdeck::textio::Units units;
  try {
    return ewdeck::deck::run(units);
  } catch (const ewdeck::textio::IoError& error) {
    return ewdeck::textio::report_io_error(error, units);
  }
}
