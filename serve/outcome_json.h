// A table run's outcome as JSON, for the page: the counts by verdict, the
// first bad rows, the warnings, and the lines gascalc-batch would write.
#pragma once

#include <string>

#include "table/outcome.h"

namespace gascalc_serve {

// One JSON object in ASCII (other characters escaped), fit for a header:
// {"computed", "outside": {limit: count}, "outside_total", "gaps", "bad",
// "bad_rows": [{"line", "message"}], "warnings": [...], "lines": [...]}.
// Allocates.
std::string outcome_json(const gascalc_table::run_outcome& outcome);

}  // namespace gascalc_serve
