// The table reader used serially, by its tests and its fuzz target: every
// unit ready is computed, its output kept, and each note and bad row told as
// gascalc-batch tells them ("file:line: error").
#pragma once

#include <string>

#include "table/reader.h"
#include "table/unit.h"

namespace gascalc_table {

struct run_output {
  std::string text;
  std::string diagnostics;  // the notes and "file:line: error" per bad row, in order
};

// Takes the units `reader` has ready into `r`; call after each feed and at the end.
class reader_drain {
 public:
  void operator()(table_reader& reader, run_output& r) {
    while (reader.next(unit_)) {
      if (unit_.info.kind == unit_kind::note) r.diagnostics += unit_.info.note + "\n";
      compute_unit(unit_, out_);
      const long first = lines_.first_line(unit_.info);
      lines_.advance(out_);
      for (const bad_row& b : out_.bad) {
        r.diagnostics += *unit_.info.file + ":" + std::to_string(first + b.line) + ": " +
                         std::string(out_.error(b)) + "\n";
      }
      r.text += out_.text.view();
    }
  }

 private:
  line_numbers lines_;
  work_unit unit_;
  row_output out_;
};

}  // namespace gascalc_table
