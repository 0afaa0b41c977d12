// One unit of work of the pipeline: a unit from the table reader and, once
// computed, its output.
#pragma once

#include "table/row.h"
#include "table/unit.h"

namespace gascalc_batch {

// The tool works in the table library's terms: separators, columns, rows.
using namespace gascalc_table;

struct batch {
  work_unit unit;  // filled by the reader
  row_output out;  // computed by a worker

  // Resets both, keeping their storage.
  void clear() {
    unit.clear();
    out.clear();
  }
};

}  // namespace gascalc_batch
