// What gascalc-batch says of a table run's rows on standard error besides
// its summary (table/summary.h): the first bad rows with their messages, and
// the warning when every row of a file fails one limit. Added up chunk by
// chunk, in order.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "table/chunk.h"
#include "table/row.h"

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
std::string every_row_warning(const std::array<long, gascalc::gas_limit_count>& records,
                              const layout& lay);

// The notes of a run.
class run_outcome {
 public:
  // How many bad rows are kept one by one; the rest are counted.
  static constexpr size_t kept_bad_rows = 20;

  // Adds a computed chunk, the next in order; a note's end-of-file mark
  // closes its file (the warning when all its records failed one limit).
  void add(const chunk_info& info, const row_output& out);

  // The bad rows in all.
  long bad() const { return run_.bad; }
  const std::vector<bad_row_note>& bad_rows() const { return bad_rows_; }
  // "table: every row is outside the t limit: is t in °C? use -u t=C"
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Closes the file being read (as its end-of-file mark does).
  void end_file();

 private:
  struct counts {
    std::array<long, gascalc::gas_limit_count> records{};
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
