// The pipeline's last stage: the batches' output to standard output in
// order, and what the run's accountant (table/outcome.h) keeps of them told
// on standard error as it comes.
#pragma once

#include <cstddef>

#include "batch.h"
#include "progress.h"
#include "table/outcome.h"

namespace gascalc_batch {

class table_writer {
 public:
  // With `tell`, says at each file's end when every record of it failed one
  // limit, and at the run's end what the rows came to.
  // `tolerance`: the bound of the comparisons' summary; `digits` those of
  // its deviations (0: 4).
  table_writer(bool strict, bool tell, progress& prog,
               const gascalc_table::tolerances& tolerance = {}, int digits = 0)
      : strict_(strict), tell_(tell), progress_(prog), outcome_(tolerance, digits) {}

  // Writes one computed chunk: its note, its output, a diagnostic per bad row
  // (the first run_outcome::kept_bad_rows). Returns false to stop the run: a
  // write error (reported, status 1), or with `strict` a bad row (the output
  // before it written, status 1).
  bool write(const chunk& chunk, const row_output& result);

  // Reports the count of bad rows not shown and, with `tell`, the counts of
  // the run; erases the progress line.
  void finish();

  // Writes the run's outcome as JSON (table/outcome_json.h) to `file`; a
  // failure is told and counts as one (status 1).
  void write_summary_json(const std::string& file);

  // The run's exit status (run_outcome::status).
  int status() const { return outcome_.status(); }

 private:
  bool write_out(const char* data, size_t size);
  // Tells the bad rows and warnings the accountant has kept since the last call.
  void tell_new();

  const bool strict_;
  const bool tell_;
  progress& progress_;
  gascalc_table::run_outcome outcome_;
  size_t bad_rows_told_ = 0;
  size_t warnings_told_ = 0;
};

}  // namespace gascalc_batch
