// A table run's outcome as JSON for the page and the X-Gascalc-Summary
// header: the summary's figures, the first bad rows, the warnings, and the
// lines gascalc-batch would write of them.
#pragma once

#include <string>

#include "table/outcome.h"

namespace gascalc_serve {

// One JSON object in ASCII (other characters escaped), fit for a header:
// "computed", "outside" (by limit), "without_data", "bad"; with v "v",
// "v_computed", "vc", "v_not_converted" (by cause); "tolerance"; "compared"
// (each quantity compared: "rows", "largest", "largest_line",
// "largest_file", "mean", "beyond", "against_zero", "beyond_lines", and for
// vc "vc_archived", "vc_recomputed", "difference", "difference_percent");
// "outside_total" (the rows outside any limit), "bad_rows" ([{"line",
// "message"}], the first 20), "warnings", and "lines", what gascalc-batch
// writes of the rows on standard error, without its name. Allocates.
std::string outcome_json(const gascalc_table::run_outcome& outcome);

}  // namespace gascalc_serve
