// One batch of the pipeline: a chunk from the table reader and, once
// computed, its output.
#pragma once

#include "table/chunk.h"
#include "table/row.h"

namespace gascalc_batch {

// The table library's names that the pipeline's chunks are made of.
using gascalc_table::chunk;
using gascalc_table::row_output;

struct batch {
  chunk in;        // filled by the reader
  row_output out;  // computed by a worker

  // Resets both, keeping their storage.
  void clear() {
    in.clear();
    out.clear();
  }
};

}  // namespace gascalc_batch
