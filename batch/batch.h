// One unit of work of the pipeline: a run of complete input lines of one
// file and, once computed, their output lines.
#pragma once

#include <string>
#include <vector>

#include "table/dialect.h"
#include "table/row.h"
#include "table/text_buffer.h"

namespace gascalc_batch {

// The tool works in the table library's terms: separators, columns, rows.
using namespace gascalc_table;

struct batch {
  // Filled by the reader.
  std::string notes;              // diagnostics to show before this batch's output
  int note_status = 0;            // the exit status those diagnostics call for
  text_buffer input;              // complete lines to compute (may be empty)
  size_t input_begin = 0;         // the lines to compute start here (after a header)
  long first_line = 1;            // line number, in its file, of the line there
  const columns* cols = nullptr;  // where the inputs are; nullptr: nothing to compute
  const char* file = "";          // the file's name for diagnostics
  // Output: the reader may start it (a header line, a piece of an over-long
  // line); the worker appends the rows' output lines.
  text_buffer output;
  std::vector<bad_row> bad;
  long rows = 0;  // output lines that count as rows done

  void clear() {
    notes.clear();
    note_status = 0;
    input.clear();
    input_begin = 0;
    cols = nullptr;
    output.clear();
    bad.clear();
    rows = 0;
  }
};

}  // namespace gascalc_batch
