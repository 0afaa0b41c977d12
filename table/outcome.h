// The accountant of a table run: what its chunks came to, added up in order,
// once, for every front: gascalc-batch's messages and exit status, the table
// endpoint's status and summary, the page's outcome. The notes, the bad rows
// (the first ones with their messages), the warning when every row of a file
// fails one limit, and the summary's figures.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/chunk.h"
#include "table/note.h"
#include "table/row.h"
#include "table/summary.h"

namespace gascalc_table {

// A bad row: its place and its message (UTF-8).
struct bad_row_note {
  std::shared_ptr<const std::string> file;
  long line = 0;
  std::string message;
};

// The warning when every record of a file failed one and the same limit,
// with its likely cause ("every row is outside the t limit: is t in °C? use
// -u t=C"); "" when there is none. `records` counts the file's records by
// gascalc::gas_limit, [none] those computed.
std::string every_row_warning(const std::array<long, 6>& records, const layout& lay);

class run_outcome {
 public:
  // How many bad rows are kept one by one; the rest are counted.
  static constexpr size_t kept_bad_rows = 20;

  // `tolerance` in percent: the bound of the comparisons' summary.
  explicit run_outcome(double tolerance = default_tolerance) : summary_(tolerance) {}

  // Adds a computed chunk, the next in order: a note (its status counts), an
  // end-of-file mark (closes its file), or lines (their rows, bad rows and
  // summary). A new file closes the one before.
  void add(const chunk_info& info, const row_output& out);

  // Adds only the first bad row of `out`, the next chunk in order, for a run
  // that stops at it (gascalc-batch --strict): nothing else of it counts.
  void add_first_bad(const chunk_info& info, const row_output& out);

  // Closes the file being read: the warning when all its records failed one
  // limit.
  void end_file();

  // A failure of the front itself (a write error), and the status it calls for.
  void add_failure(int status);

  // The notes that call for a status, in order.
  const std::vector<table_note>& faults() const { return faults_; }
  // The first note that stopped a file (status 2), or nullptr.
  const table_note* stop() const;
  // The bad rows in all, and the first kept_bad_rows of them.
  long bad() const { return bad_; }
  const std::vector<bad_row_note>& bad_rows() const { return bad_rows_; }
  // "FILE: every row is outside the t limit: is t in °C? use -u t=C"
  const std::vector<std::string>& warnings() const { return warnings_; }
  // "45 bad rows in all, 25 not shown above", or "" when all were kept.
  std::string bad_rows_not_kept() const;
  // True once a chunk had an output line that counts as a row.
  bool any_rows() const { return any_rows_; }
  const run_summary& summary() const { return summary_; }

  // The exit status of the run: 0, or 1 after a bad row or a failure, or 2
  // after a note that calls for it; 4 added when some compared row is beyond
  // the tolerance (unless 2).
  int status() const {
    return status_ < 2 && summary_.beyond_tolerance() ? status_ | beyond_status : status_;
  }
  static constexpr int beyond_status = 4;

 private:
  void add_bad_row(const chunk_info& info, long line, std::string_view error);

  run_summary summary_;
  std::array<long, 6> file_records_{};  // of the file being read
  std::shared_ptr<const std::string> file_name_;
  std::shared_ptr<const layout> lay_;
  line_numbers lines_;
  std::vector<table_note> faults_;
  std::vector<bad_row_note> bad_rows_;
  std::vector<std::string> warnings_;
  long bad_ = 0;
  bool any_rows_ = false;
  int status_ = 0;
};

}  // namespace gascalc_table
