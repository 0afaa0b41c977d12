// What the table reader decides for a table, as one plain struct: the
// dialect, the start (title lines, header, units row), where each input is
// read and in what unit, and the first rows as the calculation gets them.
// For a front that shows the reading before anything is computed; the
// decisions are the reader's own, so they are those of a run on the table.
#pragma once

#include <gascalc/gas.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/layout.h"
#include "table/reader.h"

namespace gascalc_table {

// Where one input is read.
struct input_decision {
  source::kind from = source::kind::none;
  int field = -1;          // zero-based, for a field
  std::string field_text;  // the header field as written (UTF-8); "" without a header
  double value = 0;        // for a constant, in `unit`
  gascalc::unit unit = gascalc::unit::mpa;
  unit_origin unit_from = unit_origin::default_unit;
};

// One row of the table as the calculation gets it.
struct row_decision {
  long line = 0;                    // in the file, from 1
  std::vector<std::string> fields;  // as written (UTF-8)
  record_status status = record_status::bad;
  gascalc::gas_input in{};           // for ok: the inputs in the formulas' units
  gascalc::gas_evaluation result{};  // for ok
  std::string error;                 // for bad
  std::string error_ru;              // for bad by a refused value: the same in Russian; else ""
  // v and the table's own values compared (NaN for none), as read; on an ok
  // row within the limits, vc and the deviations in percent as the result
  // columns have them (NaN where they are empty).
  static constexpr double none = std::numeric_limits<double>::quiet_NaN();
  row_values values = [] {
    row_values v;
    v.v = none;
    v.archived = {none, none, none};
    return v;
  }();
  double vc = none;
  std::array<double, all_compared> deviation{none, none, none};
};

// A field whose name says it holds the table's own values of a result (a
// corrector's K, Z or Vc): what a run can compare with the computed ones.
struct comparable_field {
  compared q = compared::k;
  int field = -1;    // zero-based
  std::string name;  // as written (UTF-8)
};

// A table's reading, or the usage error that stops it.
struct table_decisions {
  // The usage error ("" when the table is read), the line it is about (0 for
  // none), and for a header that lacks inputs: those inputs and the fields
  // that look like each (zero-based).
  std::string error;
  std::string error_ru;  // the same in Russian, where the note has Russian words; else ""
  std::string error_id;  // the note's name (note_name)
  std::optional<input> error_input;  // the input the refusal is about, if one
  long error_line = 0;
  std::vector<input> missing;
  std::vector<std::pair<input, int>> look_alike;
  bool kind_needed = false;  // --pressure is needed, for p beside barometer_field

  separator sep = ',';
  char mark = '.';                                 // of the results written
  decimal_mark number_mark = decimal_mark::point;  // of the table's numbers
  bool crlf = false;                               // lines end in CR LF
  bool lone_cr = false;                            // lines end in a CR alone
  bool byte_order_mark = false;
  text_encoding encoding = text_encoding::utf8;  // of the header (and titles)
  long skipped = 0;                              // lines passed through (skip)
  std::vector<std::string> titles;               // title lines before the table (UTF-8)
  bool header = false;
  long header_line = 0;                    // its line, from 1
  std::vector<std::string> header_fields;  // as written (UTF-8), also on an error
  bool units_row = false;
  std::vector<std::string> units_fields;
  std::array<input_decision, all_inputs> inputs;
  pressure_kind kind = pressure_kind::unsaid;  // of p
  kind_origin kind_from = kind_origin::none;
  bool gauge = false;                                      // patm is added to p
  gascalc::gas_method method = gascalc::gas_method::nx19;  // what computes the rows
  int barometer_field = -1;            // a barometer carried, not used (p absolute)
  std::vector<std::string> described;  // the lines gascalc-batch says of the inputs (describe)
  std::vector<row_decision> rows;      // the first rows (blank lines aside)
  // The fields that a comparison can take, by their names (names.h: the
  // whole name and a unit that fits, in the header or the units row), in
  // the order k, z, vc; a quantity that two fields name is left out, and so
  // is a field that holds an input.
  std::vector<comparable_field> comparable;
  std::array<bool, all_compared> compares{};  // compared by the options (--compare)
};

// Reads the first file of `body` as a table_reader with `choice` and
// `start` reads it, up to its first `rows` rows (blank lines aside), and
// says what it decided. Never throws on any bytes but std::bad_alloc.
// Allocates.
table_decisions decide_table(std::string_view body, const dialect_choice& choice,
                             const table_choice& start, size_t rows);

// "default", "header", "units row", "option", "as p". A static string.
const char* origin_name(unit_origin from);

// "none", "name", "unit", "option", "patm given". A static string.
const char* origin_name(kind_origin from);

}  // namespace gascalc_table
