// The table reader used serially, by its tests and its fuzz target: every
// chunk ready is computed, its output kept, and each note and bad row told as
// gascalc-batch tells them ("file:line: error").
#pragma once

#include <string>

#include "table/chunk.h"
#include "table/reader.h"

namespace gascalc_table {

struct run_output {
  std::string text;
  std::string diagnostics;  // the notes and "file:line: error" per bad row, in order
};

// Takes the chunks `reader` has ready into `r`; call after each feed and at the end.
class reader_drain {
 public:
  void operator()(table_reader& reader, run_output& r) {
    while (reader.next(chunk_)) {
      if (chunk_.info.kind == chunk_kind::note) r.diagnostics += note_text(chunk_.info.note) + "\n";
      compute_chunk(chunk_, out_);
      const long first = lines_.first_line(chunk_.info);
      lines_.advance(out_);
      for (const bad_row& b : out_.bad) {
        r.diagnostics += *chunk_.info.file + ":" + std::to_string(first + b.line) + ": " +
                         std::string(out_.error(b)) + "\n";
      }
      r.text += out_.text.view();
    }
  }

 private:
  line_numbers lines_;
  chunk chunk_;
  row_output out_;
};

}  // namespace gascalc_table
