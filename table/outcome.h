// What the rows of a table run came to, as gascalc-batch reports it on
// standard error: the rows by verdict, the first bad rows with their
// messages, and the warning when every row fails one limit. Added up unit
// by unit, in order.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "table/row.h"
#include "table/unit.h"

namespace gascalc_table {

// A bad row: its place and its message (UTF-8).
struct bad_row_note {
  std::shared_ptr<const std::string> file;
  long line = 0;
  std::string message;
};

// The counts and notes of a run.
class run_outcome {
 public:
  // How many bad rows are kept one by one; the rest are counted.
  static constexpr size_t kept_bad_rows = 20;

  // Adds a computed unit, the next in order; a note's end-of-file mark
  // closes its file (the warning when all its records failed one limit).
  void add(const unit_info& info, const row_output& out);

  // Records by gascalc::gas_limit ([none]: computed), gaps, bad rows.
  const std::array<long, 6>& records() const { return run_.records; }
  long gaps() const { return run_.gaps; }
  long bad() const { return run_.bad; }
  const std::vector<bad_row_note>& bad_rows() const { return bad_rows_; }
  // "table: every row is outside the t limit: is t in °C? use -u t=C"
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Closes the file being read (as its end-of-file mark does).
  void end_file();

  // "700 rows computed, 30 outside the limits (25 t, 5 p), 12 without data,
  // 2 bad rows", as gascalc-batch ends. Allocates.
  std::string counts_line() const;

 private:
  struct counts {
    std::array<long, 6> records{};
    long gaps = 0;
    long bad = 0;
  };
  counts run_, file_;
  std::shared_ptr<const std::string> file_name_;
  std::shared_ptr<const layout> lay_;
  line_numbers lines_;
  std::vector<bad_row_note> bad_rows_;
  std::vector<std::string> warnings_;
};

}  // namespace gascalc_table
