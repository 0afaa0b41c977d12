// The table endpoints' query: gascalc-batch's options as URL parameters,
// read in one place for POST /api/v1/table and /api/v1/table/layout.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "http.h"
#include "table/reader.h"

namespace gascalc_serve {

// What the query fixes of a table's reading.
struct table_options {
  gascalc_table::dialect_choice choice;
  gascalc_table::table_choice start;
};

// Reads the options of `query`, as gascalc-batch's options: digits
// (--digits), delimiter (-d), decimal (--decimal-comma, --decimal-point),
// column (-c), const (--const), unit (-u), pressure (--pressure), encoding,
// skip, header (--header, --no-header), compare (--compare), tolerance
// (--tolerance); column, const, unit and compare may be repeated, as those
// options. Parameters named in `also` are the caller's
// and passed over. Returns "" or the error. Allocates.
std::string read_table_options(const name_values& query, table_options& out,
                               std::initializer_list<std::string_view> also = {});

// The note after a table's usage error that says what its options are here.
extern const char* const table_options_note;

}  // namespace gascalc_serve
