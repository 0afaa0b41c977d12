// The pipeline's last stage: the batches' output to standard output in
// order, their bad rows reported, the run's status kept.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "batch.h"
#include "progress.h"
#include "table/summary.h"

namespace gascalc_batch {

using gascalc_table::chunk_info;
using gascalc_table::line_numbers;

// How many bad rows are reported one by one; the rest are counted.
constexpr long shown_bad_rows = 20;

// What the rows of a file, or of the run, came to.
struct row_counts {
  std::array<long, gascalc::gas_limit_count> records{};  // by gascalc::gas_limit; [none]: computed
  long gaps = 0;
  long bad = 0;
};

class table_writer {
 public:
  // With `tell`, says at each file's end when every record of it failed one
  // limit, and at the run's end what the rows came to.
  // `tolerance`: the bound of the comparisons' summary, percent.
  table_writer(bool strict, bool tell, progress& prog,
               double tolerance = gascalc_table::default_tolerance)
      : strict_(strict), tell_(tell), progress_(prog), summary_(tolerance) {}

  // Writes one computed chunk: its note, its output, a diagnostic per bad row.
  // Returns false to stop the run: a write error (reported, status 1), or
  // with `strict` a bad row (the output before it written, status 1).
  bool write(const chunk& chunk, const row_output& result);

  // Reports the count of bad rows not shown and, with `tell`, the counts of
  // the run; erases the progress line.
  void finish();

  // 0, or 1 after a bad row or a write error, or 2 after a note that asked
  // for it (a usage error, an unreadable file); 4 added when some compared
  // row is beyond the tolerance (unless 2).
  int status() const {
    return status_ < 2 && summary_.beyond_tolerance() ? status_ | beyond_status : status_;
  }
  static constexpr int beyond_status = 4;

 private:
  bool write_out(const char* data, size_t size);

  void end_file(const chunk_info& mark);

  const bool strict_;
  const bool tell_;
  progress& progress_;
  row_counts file_;
  gascalc_table::run_summary summary_;
  bool none_ = true;  // no row yet
  line_numbers lines_;
  long bad_rows_ = 0;
  int status_ = 0;
};

}  // namespace gascalc_batch
