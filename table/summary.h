// What a table's rows came to: the rows by cause and the working volume
// each cause holds, the volumes at standard conditions, and the comparison
// of the table's own k, z and vc with the computed ones. Added up per chunk
// (summary_part, in row_output), then over the chunks in order
// (run_summary); the sums are exact, so the figures are the same bits
// however the rows were cut into chunks.
#pragma once

#include <gascalc/gas.h>

#include <algorithm>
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
  // Takes the terms of `other`, finite all, out: this minus other, exact.
  void subtract(const exact_sum& other);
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
// computed), then without data, bad, and a total row (never an hour).
constexpr int cause_gap = gascalc::gas_limit_count;
constexpr int cause_bad = gascalc::gas_limit_count + 1;
constexpr int cause_total = gascalc::gas_limit_count + 2;
constexpr int all_causes = gascalc::gas_limit_count + 3;

// How many line numbers of rows beyond the tolerance are kept.
constexpr size_t beyond_lines_kept = 5;

// Why a row was not compared: for vc, no flow (v 0 and the archived vc 0);
// no archived value; without data (an outage); outside the limits; bad; for
// vc, v unknown (no index before the row).
enum class left_out { zero_flow, no_value, without_data, outside, bad, v_unknown };
constexpr int all_left_out = 6;

// One comparison over some rows: line numbers are indexes in the text
// computed (0 for its first line) in a part, line numbers in a file in a
// run_summary.
struct deviation_sum {
  long compared = 0;  // rows with both values
  exact_sum sum;      // of the deviations, percent
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  double largest = 0;  // the deviation of the largest |deviation|, the first of equals
  long largest_line = -1;
  long beyond = 0;  // rows whose |deviation| exceeds the allowance
  std::array<long, beyond_lines_kept> beyond_line{};
  long against_zero = 0;  // of those, rows whose computed value is 0 and archived not
  // The allowance of the rows compared: the tolerance plus the archived
  // value's resolution, percent (m3 for an absolute tolerance).
  double allowance_low = std::numeric_limits<double>::infinity();
  double allowance_high = -std::numeric_limits<double>::infinity();
  // The decimals the archived values were written with.
  int decimals_low = std::numeric_limits<int>::max();
  int decimals_high = std::numeric_limits<int>::min();
  std::array<long, all_left_out> left{};  // rows not compared, by why

  bool touched() const {
    return compared != 0 || beyond != 0 ||
           std::any_of(left.begin(), left.end(), [](long n) { return n != 0; });
  }
};

// How a table's own k or z sits against one method's: the deviations in
// percent over the compared rows that method computed, and the compared rows
// it did not (outside its limits, or refused).
struct method_deviation {
  long rows = 0;
  exact_sum sum;
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  long refused = 0;

  void add(double d) {
    ++rows;
    sum.add(d);
    lowest = std::fmin(lowest, d);
    highest = std::fmax(highest, d);
  }
  void add(const method_deviation& other);
};

// The quantities whose archived values are set against each method: k and z.
constexpr int all_against = 2;

// The quantities whose total rows are checked against the hours before
// them: [0] v as read (a v field), [1] the archived vc (vc compared).
constexpr int all_total_checks = 2;
// The places of decimals told apart in a tally: -3 (thousands) to 20, as
// half_unit has them.
constexpr int decimal_slots = 24;

// Hours (rows but the total rows) of one quantity from some start: the
// exact sum of the values known, how many, how many unknown, and the known
// ones by their decimals, whose half units bound the sum's rounding.
struct hours_tally {
  exact_sum sum;
  long known = 0;
  long unknown = 0;
  std::array<long, decimal_slots> by_decimals{};

  // One hour's value `x` written with `decimals` decimals; NaN: unknown.
  void add_hour(double x, int decimals);
  void add(const hours_tally& other);
  // This tally less `other`, a tally of its first hours: the hours after them.
  void subtract(const hours_tally& other);
  // The most the sum of the known values can be off by their rounding: the
  // sum of their half units.
  double resolution() const;
  bool touched() const { return known != 0 || unknown != 0; }
  // The most decimals of a known value; -3 for none.
  int most_decimals() const;
};

// True when `total`, written with `decimals` decimals, equals the sum of the
// hours `h` within their rounding and its own: the sum of their half units.
// Exact in whole units of the last place of the most decimals, as far as
// they reach (a difference under 2^49 of them).
bool total_within(double total, int decimals, const hours_tally& h);

// A total row of a chunk: its line, its kind, its v and archived vc (NaN
// for none) and their decimals, and the chunk's hours before it.
struct total_mark {
  long line = 0;
  total_kind kind = total_kind::total;
  std::array<double, all_total_checks> value{};
  std::array<int, all_total_checks> decimals{};
  std::array<hours_tally, all_total_checks> before;
};

// The summary of one chunk.
struct summary_part {
  std::array<long, all_causes> rows{};
  std::array<exact_sum, all_causes> volume;  // v of the rows, where it is a number
  std::array<long, all_causes> v_unknown{};  // rows whose v is unknown (an outage, no index)
  int v_decimals = -1;                       // the most decimals of the v summed
  exact_sum vc;                              // of the rows computed
  exact_sum vc_archived;                     // of the rows whose vc is compared
  exact_sum vc_compared;                     // the computed vc of those rows
  std::array<deviation_sum, all_compared> dev;
  // k and z compared, against each method, indexed by gascalc::gas_method.
  std::array<std::array<method_deviation, gascalc::method_count>, all_against> against;
  // The hours of the chunk, v's and the archived vc's, and its total rows,
  // each with the hours before it: a total row is checked against the hours
  // since the total row before it of its kind, which may be in a chunk
  // before (run_summary adds them up in order).
  std::array<hours_tally, all_total_checks> hours;
  std::vector<total_mark> totals;

  // Back to no rows, writing only what rows have touched: a part is
  // cleared for every chunk.
  void clear();
  // Counts one row whose deviation (percent) of `q` is `d`, on `line`:
  // beyond when `beyond`, with `allowance` (the tolerance and the
  // resolution of its `decimals`).
  void add_deviation(int q, double d, long line, double allowance, bool beyond, int decimals);
  // Counts one row whose computed `q` is 0 and the archived one not: no
  // deviation in percent, but beyond any tolerance.
  void add_against_zero(int q, long line);
  // Counts one row of `q` not compared, and why.
  void add_left_out(int q, left_out why) {
    ++dev[static_cast<size_t>(q)].left[static_cast<size_t>(why)];
  }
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
  std::array<bool, all_compared> zero_flow{};  // computed and archived both 0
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
    c.zero_flow[q] = a == 0 && computed[q] == 0;
    c.dev[q] = std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
  }
  return c;
}

// Whether a compared row is beyond `t` plus its archived value's
// resolution (half a unit of its `decimals`' last place): |d| (percent)
// above t + resolution_share(archived, decimals), or for an absolute `t`
// |archived - computed| above t + half_unit(decimals). Sets `allowance` to
// that bound, percent or m3.
bool beyond_allowance(const tolerance& t, double archived, double computed, double d, int decimals,
                      double& allowance);

// A place in a run: a file and a line in it (from 1).
struct run_place {
  std::shared_ptr<const std::string> file;
  long line = 0;
};

// What a run's rows came to, as plain figures: written as text by
// summary_lines (gascalc-batch's standard error, the page) and as JSON by
// outcome_json (the table endpoint's header, --summary-json). A new figure is
// a member here, then a line in summary_lines and a key in outcome_json.
struct table_summary {
  gascalc::gas_method method = gascalc::gas_method::nx19;  // what computed the rows
  // The rows by cause: [0] computed, [1] to [gas_limit_count - 1] outside a
  // limit or refused by the method (by gascalc::gas_limit), [cause_gap]
  // without data, [cause_bad] bad, [cause_total] total rows (kept as they
  // came, never summed).
  std::array<long, all_causes> rows{};
  tolerances tolerance{};  // the bound of |deviation| counted beyond, before the resolution
  int digits = 0;          // significant digits of deviations in the text; 0: 4
  // With v given: the sum of v in every row but the total rows, by cause,
  // of vc recomputed, and the rows whose v is unknown (an outage's, or with
  // v_index the first row's and the row's after a missing index).
  bool volume = false;
  bool index = false;  // v is the difference of v_index
  double v = 0;
  std::array<double, all_causes> v_by_cause{};
  std::array<long, all_causes> v_unknown{};
  int v_decimals = 0;  // the most decimals of the v summed
  double vc = 0;
  // Each quantity a layout compared (`given`).
  struct comparison {
    bool given = false;
    long rows = 0;  // rows with both values
    double lowest = 0, highest = 0;
    double largest = 0;  // the deviation of the largest |deviation|, percent
    run_place largest_at;
    double mean = 0;                   // percent; for rows > 0
    long beyond = 0;                   // rows beyond the allowance
    long against_zero = 0;             // of those, rows whose computed value is 0 and archived not
    std::vector<run_place> beyond_at;  // the first beyond_lines_kept of them
    double allowance_low = 0, allowance_high = 0;  // for rows > 0: percent, or m3 (absolute)
    int decimals_low = 0, decimals_high = 0;       // of the archived values, for rows > 0
    std::array<long, all_left_out> left{};         // rows not compared, by why
    // Every row compared beyond the allowance, on one side: one offset.
    bool systematic() const {
      return rows > 0 && beyond - against_zero == rows && (lowest > 0 || highest < 0);
    }
    // For k and z, where the rows were set against each method (the summary
    // reported): the archived values against each method's, by
    // gascalc::gas_method; `outside`, the compared rows that method did not
    // compute (outside its limits, or refused).
    struct against_method {
      long rows = 0;
      long outside = 0;
      double mean = 0, lowest = 0, highest = 0;  // percent; for rows > 0
    };
    bool against_made = false;
    std::array<against_method, gascalc::method_count> against{};
  };
  std::array<comparison, all_compared> compared;
  // The total rows' v and archived vc, [0] and [1], each against the sum of
  // the hours since the total row before it of its kind (or since the
  // file's start): equal within the resolution (that sum's rounding, the
  // hours' half units, and the total's own), or not (a missing or a doubled
  // hour), or not checked: an hour's value unknown. A total that equals the
  // hours since the file's start is equal too (a month's after days' with
  // no word of its own). `given`: a layout had the quantity.
  struct total_check {
    bool given = false;
    long checked = 0;  // total rows with a value, closing a run of known hours
    long equal = 0;
    long unknown = 0;  // total rows with a value whose hours had one unknown
    struct differing {
      run_place at;
      double total = 0, hours = 0;  // the total row's value, the sum of its hours
      long count = 0;               // its hours
      double allowance = 0;         // the resolution of both
      int decimals = 0;             // the most of the total's and its hours'
    };
    long differ = 0;
    std::vector<differing> first;  // the first beyond_lines_kept of them
  };
  std::array<total_check, all_total_checks> total_checks;
  // With vc compared in some rows: the sums of their archived and recomputed
  // vc, and the most decimals of the archived ones.
  double vc_archived = 0;
  double vc_recomputed = 0;
  int vc_decimals = 0;
};

// The summary as lines for standard error, without a program name: the
// counts ("700 rows computed by nx19, 30 outside the limits (25 t, 5 p), 12
// without data, 2 bad rows, 31 total rows kept"; the gross method's
// refusals apart: "2 refused by gross (2 solution)"), then with v the
// volumes, then the lines of each comparison: its deviations, the rows left
// out, its allowance, a systematic offset, the rows beyond, and for k and z,
// where they were set against each method, how the archived values sit
// against each ("archived k against nx19: mean +0.2013 %, from +0.1002 % to
// +0.3011 %; against gross: mean +0.0003 %, from -0.0011 % to +0.0012 %").
// Sums at the precision of their terms (recomputed volumes to 2 decimals),
// deviations to 4 significant digits (s.digits when set). Allocates.
std::vector<std::string> summary_lines(const table_summary& s);

// The summary of a run: the parts of its units added in order.
class run_summary {
 public:
  // `tolerance`: the bound of |deviation| counted beyond; `digits`, the
  // significant digits of the deviations written (0: 4).
  explicit run_summary(const tolerances& tolerance = {}, int digits = 0)
      : tolerance_(tolerance), digits_(digits) {}

  // Adds the part of a unit of `file` whose first line is `first_line`,
  // read by `lay`.
  void add(const std::shared_ptr<const std::string>& file, long first_line, const layout& lay,
           const summary_part& part);

  // True when some compared row is beyond the tolerance.
  bool beyond_tolerance() const;

  // The figures so far, each sum rounded once. Allocates.
  table_summary figures() const;

 private:
  // True when the compared rows of `q` (k or z) were set against each method.
  bool against_made(size_t q) const;
  struct comparison {
    deviation_sum d;  // its lines in files: `at` below
    run_place largest_at;
    std::vector<run_place> beyond_at;
  };
  // Checks the total rows of a part of `file` against their hours, in
  // order, and carries its hours on.
  void check_totals(const std::shared_ptr<const std::string>& file, long first_line,
                    const layout& lay, const summary_part& part);
  // The hours of the file being read, from its start, and where each kind
  // of total row last closed a run of them.
  std::shared_ptr<const std::string> hours_file_;
  const layout* hours_layout_ = nullptr;
  std::array<hours_tally, all_total_checks> hours_;
  std::array<std::array<hours_tally, all_total_checks>, summed_kinds> last_total_;
  std::array<table_summary::total_check, all_total_checks> total_checks_;
  tolerances tolerance_;
  int digits_;
  gascalc::gas_method method_ = gascalc::gas_method::nx19;  // the layouts'
  bool volume_ = false;
  bool index_ = false;
  std::array<bool, all_compared> compared_{};
  summary_part totals_;  // the rows, volumes and vc sums; its `dev` unused
  std::array<comparison, all_compared> dev_;
};

}  // namespace gascalc_table
