// The pipeline's last stage: the batches' output to standard output in
// order, and what the run's accountant (table/outcome.h) keeps of them told
// on standard error as it comes.
#pragma once

#include <gascalc/messages.h>

#include <cstddef>

#include "batch.h"
#include "progress.h"
#include "table/outcome.h"
#include "table/workbook_out.h"

namespace gascalc_batch {

class table_writer {
 public:
  // With `tell`, says at each file's end when every record of it failed one
  // limit, and at the run's end what the rows came to.
  // `tolerance`: the bound of the comparisons' summary, percent. With
  // `workbook` the output goes there, not to standard output. The notes are
  // said in `language`.
  table_writer(bool strict, bool tell, progress& prog,
               double tolerance = gascalc_table::default_tolerance,
               gascalc_table::workbook_writer* workbook = nullptr,
               gascalc::language language = gascalc::language::english)
      : strict_(strict),
        tell_(tell),
        progress_(prog),
        outcome_(tolerance),
        workbook_(workbook),
        language_(language) {}

  // Writes one computed chunk: its note, its output, a diagnostic per bad row
  // (the first run_outcome::kept_bad_rows). Returns false to stop the run: a
  // write error (reported, status 1), or with `strict` a bad row (the output
  // before it written, status 1).
  bool write(const chunk& chunk, const row_output& result);

  // Reports the count of bad rows not shown and, with `tell`, the counts of
  // the run; erases the progress line.
  void finish();

  // The run's exit status (run_outcome::status).
  int status() const { return outcome_.status(); }

  // True once write() has stopped the run.
  bool stopped() const { return stopped_; }
  // What the rows written came to.
  const gascalc_table::run_summary& summary() const { return outcome_.summary(); }

 private:
  bool write_out(const char* data, size_t size);
  // The output of `chunk` up to `size` bytes, to standard output or the
  // workbook; false (told, status 1) when it cannot be written.
  bool put(const gascalc_table::chunk_info& info, const gascalc_table::row_output& result,
           size_t size);
  // Tells the bad rows and warnings the accountant has kept since the last call.
  void tell_new();

  const bool strict_;
  const bool tell_;
  progress& progress_;
  gascalc_table::run_outcome outcome_;
  size_t bad_rows_told_ = 0;
  size_t warnings_told_ = 0;
  gascalc_table::workbook_writer* workbook_;
  const gascalc::language language_;
  bool stopped_ = false;
};

}  // namespace gascalc_batch
