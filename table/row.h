// One input line to one output line: its fields as they came, then the
// results of its record or the reason it has none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/dialect.h"
#include "table/text_buffer.h"

namespace gascalc_table {

// The longest line read as a record, without its line end; a longer one is
// a bad row.
constexpr size_t max_line = size_t{1} << 20;
extern const char* const long_line_error;

// How the output is written.
struct output_format {
  separator sep = ',';  // as the input's: ',', ';', '\t' or ' '
  char mark = '.';      // decimal mark of the results
  int digits = 0;       // significant digits; 0 for the shortest form
  std::string_view line_end = "\n";
  bool comma_in_numbers = false;  // the input's numbers may have a decimal comma
};

// A line that gave no record.
struct bad_row {
  long line;          // line number in its file
  std::string error;  // as in the error field
  size_t offset;      // where its output line starts in the batch's output
};

// Reads the five inputs of `line` from its fields `cols`. On failure returns
// false and sets `error` to the error field's text. When the inputs are the
// first five fields, each number is read straight off the line (the
// shortcut); any line the shortcut does not take whole is read field by
// field. Allocates only for the error and for more than 16 fields.
bool read_inputs(std::string_view line, const columns& cols, const output_format& format,
                 double (&values)[input_count], std::string& error);

// The same without the shortcut: what it must agree with.
bool read_inputs_by_fields(std::string_view line, const columns& cols, const output_format& format,
                           double (&values)[input_count], std::string& error);

// Appends the output line of a header line: the line, then the names of the
// result fields.
void write_header(std::string_view line, const output_format& format, text_buffer& out);

// Appends what follows a bad row's text: empty results, the error, the line
// end.
void write_bad_suffix(std::string_view error, const output_format& format, text_buffer& out);

// Appends the output lines of `text`, complete lines (each ending in '\n',
// save perhaps the last) whose first is line `first_line` of its file; the
// inputs are in the fields `cols`. Blank lines are skipped. Each line that is
// not a record is added to `bad`. Returns the number of output lines.
// Allocates only to grow `out` and for bad rows.
long write_rows(std::string_view text, long first_line, const columns& cols,
                const output_format& format, text_buffer& out, std::vector<bad_row>& bad);

}  // namespace gascalc_table
