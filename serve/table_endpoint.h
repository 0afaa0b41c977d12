// POST /api/v1/table: the body is a table as gascalc-batch reads it, the
// answer the bytes gascalc-batch writes for it, made while they are sent.
#pragma once

#include "http.h"

namespace gascalc_serve {

class compute_pool;

// The answer to a table in `req.body` with the options in its query
// (gascalc-batch's: digits, delimiter, decimal, column, const, unit,
// pressure, compare, tolerance, encoding, skip, header) and `summary`: 200
// and text/csv, the body computed on `pool` a window of chunks ahead of what
// is sent; or 400 when an option is wrong or the table cannot be read, 503
// when its output does not fit in the memory budget, known before any byte.
// A fault found after the body has begun ends it without its last chunk
// (the rule of table_endpoint.cpp's answer_fault). Takes the body from
// `req`. Allocates.
response table_answer(request& req, compute_pool& pool);

}  // namespace gascalc_serve
