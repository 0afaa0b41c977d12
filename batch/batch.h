// One unit of work of the pipeline: a unit from the table reader and, once
// computed, its output.
#pragma once

#include "table/row.h"
#include "table/unit.h"

namespace gascalc_batch {

// The table library's names that the pipeline's units are made of.
using gascalc_table::row_output;
using gascalc_table::work_unit;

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
