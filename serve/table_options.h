// The table endpoints' query: the table options (table/options.h) as URL
// parameters, read in one place for POST /api/v1/table and
// /api/v1/table/layout.
#pragma once

#include <initializer_list>
#include <optional>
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

// Reads the table options of `query`, each by its URL parameter, and names
// them so in every message of the table's reading ("column=p=FIELD"). A
// parameter that is not repeatable is refused twice; one named in `also` is
// the caller's and passed over; any other is unknown. Returns none, or the
// 400 answer that refuses the query: {"error": English, "id": the note's
// name (table/note.h), "message_ru": Russian where it has Russian words,
// "input": the input it is about, if one}. Allocates.
std::optional<response> read_table_options(const name_values& query, table_options& out,
                                           std::initializer_list<std::string_view> also = {});

}  // namespace gascalc_serve
