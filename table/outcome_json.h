// A table run's outcome as JSON for the page, the X-Gascalc-Summary header
// and gascalc-batch's --summary-json: the summary's figures exact (each
// double as the shortest text that reads back), the first bad rows, the
// warnings, and the lines gascalc-batch writes of them.
#pragma once

#include <string>

#include "table/outcome.h"

namespace gascalc_table {

// One JSON object in ASCII (other characters escaped), fit for a header:
// "method", "computed", "outside" (by limit of the method), with the gross
// method "refused" (by its refusal), "without_data", "bad", "totals" (total
// rows kept); with v "v", "v_computed", "vc", "v_not_converted" (by cause),
// "v_unknown" (by cause, and "all"), "v_decimals", "v_index"; "tolerance"
// (by quantity: "value", "absolute"); "compared" (each quantity compared:
// "rows", "lowest", "highest", "largest", "largest_line", "largest_file",
// "mean", "allowance_low", "allowance_high", "decimals_low",
// "decimals_high", "systematic", "beyond", "against_zero", "beyond_lines",
// "left_out" (by why), for k and z set against each method "against"
// ({"nx19": {"rows", "outside", "mean", "lowest", "highest"}, "gross":
// ...}), and for vc "vc_archived", "vc_recomputed",
// "difference", "difference_percent"); "totals_checked" (for v and vc, the
// total rows against their hours: "checked", "equal", "differ", "unknown",
// "differing" [{"line", "file", "total", "hours_sum", "hours",
// "allowance"}]); "outside_total" (the rows outside any
// limit), "bad_rows" ([{"line", "message"}], the first 20), "warnings", and
// "lines", what gascalc-batch writes of the rows on standard error, without
// its name. Allocates.
std::string outcome_json(const run_outcome& outcome);

}  // namespace gascalc_table
