// The fatal report: the only place that turns an IoError into what the user sees.
#pragma once

#include "textio/io_error.h"
#include "textio/units.h"

namespace ewdeck::textio {

// Writes the report to standard error, removes the empty files the run created
// (run_leftovers.h), closes every open unit (everything written stays in its
// file) and returns the exit status, the error number.
int report_io_error(const IoError& error, Units& units) noexcept;

}  // namespace ewdeck::textio
