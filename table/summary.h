// What a table's rows came to: the rows by cause and the working volume
// each cause holds, the volumes at standard conditions, and the comparison
// of the table's own k, z and vc with the computed ones. Added up per chunk
// (summary_part, in row_output), then over the chunks in order
// (run_summary); the sums are exact, so the figures are the same bits
// however the rows were cut into chunks.
#pragma once

#include <gascalc/gas.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "table/record.h"

namespace gascalc_table {

// The exact sum of doubles, rounded once when read (as Python's math.fsum):
// its value does not depend on the order of the terms or on how they were
// grouped. Allocates nothing.
class exact_sum {
 public:
  void add(double x);
  void add(const exact_sum& other);
  // True until a term is added.
  bool empty() const { return empty_; }
  // Back to no terms; writes only when there were some.
  void clear() {
    if (!empty_) *this = exact_sum{};
  }
  // The sum rounded to the nearest double (ties to even); an infinity or NaN
  // when a term was one.
  double value() const;

 private:
  void carry();
  // The sum of part_[i] * 2^(32 i - 1074): a term's 53 bits, shifted by
  // less than 32, are added to one part, which holds 2^30 of them with room
  // to spare. carry() leaves every part but the top one in [0, 2^32), the
  // top one holding the sign.
  std::array<__int128, 68> part_{};
  uint32_t since_carry_ = 0;  // terms added to the parts since they were carried
  bool empty_ = true;
  bool nan_ = false;
  bool plus_inf_ = false;
  bool minus_inf_ = false;
};

// Why a row has no results, or that it has: by gascalc::gas_limit (none:
// computed), then without data, then bad.
constexpr int all_causes = 8;
constexpr int cause_gap = 6;
constexpr int cause_bad = 7;

// How many line numbers of rows beyond the tolerance are kept.
constexpr size_t beyond_lines_kept = 5;

// One comparison over some rows: line numbers are indexes in the text
// computed (0 for its first line) in a part, line numbers in a file in a
// run_summary.
struct deviation_sum {
  long compared = 0;   // rows with both values
  exact_sum sum;       // of the deviations, percent
  double largest = 0;  // the deviation of the largest |deviation|, the first of equals
  long largest_line = -1;
  long beyond = 0;  // rows whose |deviation| exceeds the tolerance
  std::array<long, beyond_lines_kept> beyond_line{};
  long against_zero = 0;  // of those, rows whose computed value is 0 and archived not
};

// The summary of one chunk.
struct summary_part {
  std::array<long, all_causes> rows{};
  std::array<exact_sum, all_causes> volume;  // v of the rows, where it is a number
  exact_sum vc;                              // of the rows computed
  exact_sum vc_archived;                     // of the rows whose vc is compared
  exact_sum vc_compared;                     // the computed vc of those rows
  std::array<deviation_sum, all_compared> dev;

  // Back to no rows, writing only what rows have touched: a part is
  // cleared for every chunk.
  void clear();
  // Counts one row whose deviation (percent) of `q` is `d`, on `line`.
  void add_deviation(int q, double d, long line, double tolerance);
  // Counts one row whose computed `q` is 0 and the archived one not: no
  // deviation in percent, but beyond any tolerance.
  void add_against_zero(int q, long line);
};

// (archived - computed) / computed * 100, in that order; NaN where either
// is NaN.
double deviation(double archived, double computed);

// What a row within the limits gives beside its results, as its result
// columns have it: vc when `lay.volume` (the library's, else 0), and for each quantity the
// layout compares the deviation in percent of the archived value from the
// computed one, NaN where the archived value is missing or the deviation is
// not finite; `against_zero` marks an infinite one (a computed 0).
struct row_comparison {
  double vc = 0;
  std::array<double, all_compared> dev{};
  std::array<bool, all_compared> against_zero{};
};
inline row_comparison compare_row(const layout& lay, const row_values& values,
                                  const gascalc::record_result& row) {
  row_comparison c;
  if (lay.volume) c.vc = row.vc;
  const gascalc::gas_results& r = row.evaluation.results;
  const double computed[] = {r.k, r.z, c.vc};
  for (size_t q = 0; q < all_compared; ++q) {
    if (lay.archived[q].from != source::kind::field) continue;
    const double a = values.archived[q];
    const double d = std::isnan(a) ? a : deviation(a, computed[q]);
    c.against_zero[q] = std::isinf(d);
    c.dev[q] = std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
  }
  return c;
}

// A place in a run: a file and a line in it (from 1).
struct run_place {
  std::shared_ptr<const std::string> file;
  long line = 0;
};

// What a run's rows came to, as plain figures: written as text by
// summary_lines (gascalc-batch's standard error, the page) and as JSON by the
// server. A new figure is a member here, then a line in summary_lines and a
// key in the server's writer.
struct table_summary {
  // The rows by cause: [0] computed, [1] to [5] outside a limit (by
  // gascalc::gas_limit), [cause_gap] without data, [cause_bad] bad.
  std::array<long, all_causes> rows{};
  double tolerance = default_tolerance;  // percent: the bound of |deviation| counted beyond
  // With v given: the sum of v in every row, by cause, and of vc recomputed.
  bool volume = false;
  double v = 0;
  std::array<double, all_causes> v_by_cause{};
  double vc = 0;
  // Each quantity a layout compared (`given`).
  struct comparison {
    bool given = false;
    long rows = 0;       // rows with both values
    double largest = 0;  // the deviation of the largest |deviation|, percent
    run_place largest_at;
    double mean = 0;                   // percent; for rows > 0
    long beyond = 0;                   // rows beyond the tolerance
    long against_zero = 0;             // of those, rows whose computed value is 0 and archived not
    std::vector<run_place> beyond_at;  // the first beyond_lines_kept of them
  };
  std::array<comparison, all_compared> compared;
  // With vc compared in some rows: the sums of their archived and recomputed vc.
  double vc_archived = 0;
  double vc_recomputed = 0;
};

// The summary as lines for standard error, without a program name: the
// counts ("700 rows computed, 30 outside the limits (25 t, 5 p), 12 without
// data, 2 bad rows"), then with v the volumes, then a line per comparison.
// Numbers in the shortest form that reads back. Allocates.
std::vector<std::string> summary_lines(const table_summary& s);

// The summary of a run: the parts of its units added in order.
class run_summary {
 public:
  // `tolerance` in percent: the bound of |deviation| counted beyond.
  explicit run_summary(double tolerance = default_tolerance) : tolerance_(tolerance) {}

  // Adds the part of a unit of `file` whose first line is `first_line`,
  // read by `lay`.
  void add(const std::shared_ptr<const std::string>& file, long first_line, const layout& lay,
           const summary_part& part);

  // True when some compared row is beyond the tolerance.
  bool beyond_tolerance() const;

  // The figures so far, each sum rounded once. Allocates.
  table_summary figures() const;

 private:
  struct comparison {
    long compared = 0;
    exact_sum sum;
    double largest = 0;
    run_place largest_at;
    long beyond = 0;
    std::vector<run_place> beyond_at;
    long against_zero = 0;
  };
  double tolerance_;
  bool volume_ = false;
  std::array<bool, all_compared> compared_{};
  summary_part totals_;  // the rows, volumes and vc sums; its `dev` unused
  std::array<comparison, all_compared> dev_;
};

}  // namespace gascalc_table
