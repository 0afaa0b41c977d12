// A table run's summary as JSON for the page: gascalc-batch's summary, the
// first bad rows, the warnings, and the lines gascalc-batch would write.
#pragma once

#include <string>

#include "table/outcome.h"
#include "table/summary.h"

namespace gascalc_serve {

// One JSON object in ASCII (other characters escaped), fit for a header:
// the fields of summary.json(), and "outside_total" (the rows outside any
// limit), "bad_rows" ([{"line", "message"}], the first 20), "warnings", and
// "lines", what gascalc-batch writes of the rows on standard error, without
// its name. Allocates.
std::string outcome_json(const gascalc_table::run_summary& summary,
                         const gascalc_table::run_outcome& outcome);

}  // namespace gascalc_serve
