// POST /api/v1/table: the body is a table as gascalc-batch reads it, the
// answer the bytes gascalc-batch writes for it, made while they are sent.
#pragma once

#include "http.h"

namespace gascalc_serve {

class compute_pool;

// The answer to a table in `req.body` with the options in its query
// (gascalc-batch's: digits, delimiter, decimal, column, const, unit,
// encoding, skip, header): 200 and text/csv, the body computed on
// `pool` a window of units ahead of what is sent; or 400 when an option is
// wrong or the table cannot be read (a header that lacks an input), before
// any row. Takes the body from `req`. Allocates.
response table_answer(request& req, compute_pool& pool);

}  // namespace gascalc_serve
