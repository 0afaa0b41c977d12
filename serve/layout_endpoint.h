// POST /api/v1/table/layout: how the table library reads a table, before
// anything is computed.
#pragma once

#include "http.h"

namespace gascalc_serve {

// How many rows the layout may show (the parameter rows).
constexpr long most_layout_rows = 20000;

// The answer to a table in `req.body` with the options of /api/v1/table in
// its query, and `rows` (the rows to show, 10 by default, up to
// most_layout_rows): 200 and JSON of the reader's decisions (separator,
// decimal mark, encoding, title lines, header fields, each input's source,
// the first rows with their inputs in the formulas' units and their
// results); or 400 with the usage error as data ("error", "line",
// "missing", "candidates", "header_fields"). Allocates.
response layout_answer(request& req);

}  // namespace gascalc_serve
