// The summary's arithmetic: exact sums in fixed point, the parts of chunks
// added in order, and the figures as text and JSON.
#include "table/summary.h"

#include <gascalc/gas.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "number/number.h"

namespace gascalc_table {

using namespace gascalc_number;

// ---- Exact sums -------------------------------------------------------------

void exact_sum::add(double x) {
  // Takes x apart into sign, exponent and mantissa bits and adds it to fixed-point parts without
  // rounding: part_[i] counts units of 2^(32 * i - 1074). For x = 1.0 the exponent bits are 1023,
  // so pos is 1022, and 2^52 << 30 = 2^82 goes into part_[31], whose unit is 2^-82.
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  empty_ = false;
  // Infinities and NaNs have no fixed-point form, so they only set flags, which value() looks at
  // before the parts.
  if (e == 0x7FF) {
    if (m != 0) {
      nan_ = true;
    } else if ((bits >> 63) != 0) {
      minus_inf_ = true;
    } else {
      plus_inf_ = true;
    }
    return;
  }
  // x = ±m * 2^(pos - 1074); a zero adds nothing.
  int pos = 0;
  // A normal number has an implied top bit that its stored mantissa leaves out. A subnormal has
  // none, and shares the scale of exponent 1, so both start at pos 0.
  if (e != 0) {
    m |= uint64_t{1} << 52;
    pos = e - 1;
  }
  // At most 53 + 31 = 84 bits, so 2^30 such terms stay under 2^114, well inside a signed 128-bit
  // part. The largest finite double has pos 2045 and lands in part 63; the parts above take
  // carries.
  const __int128 w = static_cast<__int128>(m) << (pos % 32);
  part_[static_cast<size_t>(pos / 32)] += (bits >> 63) != 0 ? -w : w;
  if (++since_carry_ >= uint32_t{1} << 30) carry();
}

// Moves what exceeds 32 bits of each part into the next, without changing the sum. Every part but
// the last ends in [0, 2^32), so the last one alone holds the sign: a lone -1 in part_[0] becomes
// 2^32 - 1 there and -1 carried on upwards.
void exact_sum::carry() {
  for (size_t i = 0; i + 1 < part_.size(); ++i) {
    const __int128 c = part_[i] >> 32;  // floor: the part is left in [0, 2^32)
    part_[i] -= c * (static_cast<__int128>(1) << 32);
    part_[i + 1] += c;
  }
  since_carry_ = 0;
}

// Adds part by part, which is exact, so the total does not depend on how the terms were split
// between the two sums.
void exact_sum::add(const exact_sum& other) {
  if (other.empty_) return;
  empty_ = false;
  // Each side's parts hold fewer than 2^30 terms since its carry, so the
  // parts added hold fewer than 2^31: still far from overflowing.
  for (size_t i = 0; i < part_.size(); ++i) part_[i] += other.part_[i];
  since_carry_ += other.since_carry_;
  if (since_carry_ >= uint32_t{1} << 30) carry();
  nan_ = nan_ || other.nan_;
  plus_inf_ = plus_inf_ || other.plus_inf_;
  minus_inf_ = minus_inf_ || other.minus_inf_;
}

// Takes away terms added earlier, exactly, so that no rounding residue is left as it would be with
// doubles. The NaN and infinity flags stay as they are: hours_tally, which uses this, puts only
// finite values in its sum.
void exact_sum::subtract(const exact_sum& other) {
  if (other.empty_) return;
  empty_ = false;
  for (size_t i = 0; i < part_.size(); ++i) part_[i] -= other.part_[i];
  // Subtracting can grow a part's magnitude just as adding can, so the terms count towards the
  // next carry in the same way.
  since_carry_ += other.since_carry_;
  if (since_carry_ >= uint32_t{1} << 30) carry();
}

// Rounds the exact sum once, to the nearest double with ties to even. It works on a copy, so the
// sum can go on growing afterwards. A sum with no terms gives 0.
double exact_sum::value() const {
  if (nan_ || (plus_inf_ && minus_inf_)) return std::numeric_limits<double>::quiet_NaN();
  if (plus_inf_) return std::numeric_limits<double>::infinity();
  if (minus_inf_) return -std::numeric_limits<double>::infinity();
  exact_sum s = *this;
  s.carry();
  // After a carry the sign shows in the top part. Negating all parts leaves the lower ones at or
  // below zero, so a second carry is needed to bring them back to digits in [0, 2^32).
  const bool negative = s.part_.back() < 0;
  if (negative) {
    for (__int128& d : s.part_) d = -d;
    s.carry();
  }
  // The magnitude in 32-bit digits, the top one (no sign now) too.
  std::array<uint64_t, 68> digit{};
  for (size_t i = 0; i < digit.size(); ++i) digit[i] = static_cast<uint64_t>(s.part_[i]);
  int h = static_cast<int>(digit.size()) - 1;
  while (h >= 0 && digit[static_cast<size_t>(h)] == 0) --h;
  if (h < 0) return 0;
  // The top four digits, and whether anything is below them.
  unsigned __int128 t = 0;
  // When h is below 3 the missing digits are filled with zeros, so digit h sits in the top 32 bits
  // of t in each case and the unit of t is 2^(32 * (h - 3) - 1074).
  for (int j = h; j > h - 4; --j) t = t << 32 | (j >= 0 ? digit[static_cast<size_t>(j)] : 0);
  for (int j = h - 4; j >= 0; --j) {
    if (digit[static_cast<size_t>(j)] != 0) {
      t |= 1;  // sticky: far below the rounding place, as the top digit is not 0
      break;
    }
  }
  // The top digit is not 0, so the leading bit lies between 96 and 127 and the loop ends there.
  int lead = 127;
  while (((t >> lead) & 1) == 0) --lead;
  const int shift = lead - 52;  // at least 44
  uint64_t mantissa = static_cast<uint64_t>(t >> shift);
  const unsigned __int128 rest = t & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  // A carry out of the mantissa gives 2^53, which a double still holds exactly. The sticky bit
  // keeps a remainder just above one half from passing as a tie.
  if (rest > half || (rest == half && (mantissa & 1) != 0)) ++mantissa;
  // For a sum of 1.0, h is 33, lead 114 and shift 62: 2^52 * 2^(62 + 960 - 1074) = 1. A subnormal
  // result is not rounded twice, as the sum is a whole number of 2^-1074 and then fits the
  // mantissa. A sum beyond the range of double becomes infinite.
  const double v = std::ldexp(static_cast<double>(mantissa), shift + 32 * (h - 3) - 1074);
  return negative ? -v : v;
}

// ---- Per chunk --------------------------------------------------------------

double deviation(double archived, double computed) {
  // In percent of the computed value: 101 against 100 gives 1. A computed 0 gives an infinity or
  // NaN, so a caller must sort that case out, as add_against_zero() does for its rows.
  return (archived - computed) / computed * 100;
}

void method_deviation::add(const method_deviation& other) {
  rows += other.rows;
  // Exact sums are merged here, not means, so that figures() divides once, by the rows of the
  // whole run.
  sum.add(other.sum);
  // std::fmin and std::fmax return the other operand when one is NaN, so a side whose bound is NaN
  // does not spoil the merged bound.
  lowest = std::fmin(lowest, other.lowest);
  highest = std::fmax(highest, other.highest);
  refused += other.refused;
}

// Hands back the allowance as well as the verdict, so that the caller can report its range. An
// allowance met exactly is within, and a NaN difference compares as not beyond.
bool beyond_allowance(const tolerance& t, double archived, double computed, double d, int decimals,
                      double& allowance) {
  // An absolute tolerance is compared in the values' own unit, so d is not used; a relative one is
  // compared with d, in percent. Either is widened by what the archived value's decimals cannot
  // show.
  if (t.absolute) {
    allowance = t.value + half_unit(decimals);
    return std::fabs(archived - computed) > allowance;
  }
  allowance = t.value + resolution_share(archived, decimals);
  return std::fabs(d) > allowance;
}

void hours_tally::add_hour(double x, int decimals) {
  // An hour without a finite value is counted but kept out of the sum. A total over such hours
  // cannot be checked, and check_totals() looks at this count first.
  if (!std::isfinite(x)) {
    ++unknown;
    return;
  }
  sum.add(x);
  ++known;
  // Slot 0 stands for -3 decimals (whole thousands), so 2 decimals go to slot 5. Values outside
  // the range share the first or last slot, which keeps the index inside by_decimals.
  const int slot = std::clamp(decimals, -3, decimal_slots - 4) + 3;
  ++by_decimals[static_cast<size_t>(slot)];
}

void hours_tally::add(const hours_tally& other) {
  sum.add(other.sum);
  known += other.known;
  unknown += other.unknown;
  for (size_t d = 0; d < by_decimals.size(); ++d) by_decimals[d] += other.by_decimals[d];
}

// `other` must be an earlier state of this same tally, as last_total_ is of the running hours;
// otherwise the counts could go below zero.
void hours_tally::subtract(const hours_tally& other) {
  sum.subtract(other.sum);
  known -= other.known;
  unknown -= other.unknown;
  for (size_t d = 0; d < by_decimals.size(); ++d) by_decimals[d] -= other.by_decimals[d];
}

// The most that rounding of the hours can add up to: half a unit of the last decimal place for
// each known hour. Three hours with 2 decimals give 3 * 0.005 = 0.015.
double hours_tally::resolution() const {
  // In a fixed order: the same bits however the hours were cut into chunks.
  double r = 0;
  for (size_t d = 0; d < by_decimals.size(); ++d) {
    if (by_decimals[d] != 0) {
      r += static_cast<double>(by_decimals[d]) * half_unit(static_cast<int>(d) - 3);
    }
  }
  return r;
}

int hours_tally::most_decimals() const {
  // Searches from the finest slot down. With no known hours the answer is -3, the coarsest, so
  // that it does not raise a std::max with another count of decimals.
  for (size_t d = by_decimals.size(); d-- > 0;) {
    if (by_decimals[d] != 0) return static_cast<int>(d) - 3;
  }
  return -3;
}

bool total_within(double total, int decimals, const hours_tally& h) {
  const double difference = std::fabs(total - h.sum.value());
  // Every value is a whole number of units of the most decimals' last place,
  // the half units of the allowance whole numbers of half units: counted in
  // those, the difference is compared exactly, an allowance met to the last
  // digit within it (0.05 against three hours of 0.01).
  const int most = std::max(decimals, h.most_decimals());
  // The limits on decimals and size keep the count of half units small enough for a double to tell
  // neighbouring whole numbers apart. Larger, infinite or NaN differences fall through to the
  // plain comparison below.
  if (most <= 15) {
    const double half_units = difference * 2 * std::pow(10.0, most);
    if (half_units < 0x1p50) {
      double allowance = 0;  // in half units, exact: a sum of whole numbers
      for (size_t d = 0; d < h.by_decimals.size(); ++d) {
        if (h.by_decimals[d] != 0) {
          allowance += static_cast<double>(h.by_decimals[d]) *
                       std::pow(10.0, most - (static_cast<int>(d) - 3));
        }
      }
      // The total's own rounding, clamped like the hours' slots. For a total of 0.05 against three
      // hours of 0.01, the difference 0.02 is 4 half units of 0.01 and the allowance is 3 + 1 = 4,
      // so it is within.
      allowance += std::pow(10.0, most - std::clamp(decimals, -3, decimal_slots - 4));
      // Rounding to a whole number removes the binary error of the subtraction and scaling, which
      // could otherwise push a difference equal to the allowance just past it.
      return std::nearbyint(half_units) <= allowance;
    }
  }
  return difference <= h.resolution() + half_unit(decimals);
}

void summary_part::clear() {
  rows.fill(0);
  for (exact_sum& v : volume) v.clear();
  v_unknown.fill(0);
  // Stands for no decimals seen yet; figures() raises a negative count to 0 before it is shown.
  v_decimals = -1;
  vc.clear();
  vc_archived.clear();
  vc_compared.clear();
  for (deviation_sum& d : dev) {
    if (d.touched() || !d.sum.empty()) d = deviation_sum{};
  }
  for (auto& q : against) {
    for (method_deviation& m : q) {
      if (m.rows != 0 || m.refused != 0) m = method_deviation{};
    }
  }
  for (hours_tally& h : hours) {
    if (h.touched()) h = hours_tally{};
  }
  totals.clear();
}

namespace {

// Counts each row beyond the allowance but stores just the first beyond_lines_kept lines. So
// `beyond` may exceed the stored lines, and a reader of beyond_line must stop at whichever is
// smaller.
void keep_beyond(deviation_sum& s, long line) {
  if (s.beyond < static_cast<long>(beyond_lines_kept)) {
    s.beyond_line[static_cast<size_t>(s.beyond)] = line;
  }
  ++s.beyond;
}

}  // namespace

// `line` counts from the start of the part; run_summary::add() turns it into a line of the file.
void summary_part::add_deviation(int q, double d, long line, double allowance, bool beyond,
                                 int decimals) {
  deviation_sum& s = dev[static_cast<size_t>(q)];
  ++s.compared;
  s.sum.add(d);
  s.lowest = std::min(s.lowest, d);
  s.highest = std::max(s.highest, d);
  // Compared by size without sign, so -0.3 stays the largest after 0.2. The strict comparison
  // keeps the first row of equals, and a negative largest_line means no row yet.
  if (s.largest_line < 0 || std::fabs(d) > std::fabs(s.largest)) {
    s.largest = d;
    s.largest_line = line;
  }
  s.allowance_low = std::min(s.allowance_low, allowance);
  s.allowance_high = std::max(s.allowance_high, allowance);
  s.decimals_low = std::min(s.decimals_low, decimals);
  s.decimals_high = std::max(s.decimals_high, decimals);
  if (beyond) keep_beyond(s, line);
}

// For a row whose computed value is 0 and archived value is not: no percentage exists, so it
// counts as beyond without counting as compared. That is how a quantity can have rows beyond and
// none compared.
void summary_part::add_against_zero(int q, long line) {
  deviation_sum& s = dev[static_cast<size_t>(q)];
  keep_beyond(s, line);
  ++s.against_zero;
}

// Parts must be added in the order of their rows. The sums would not mind, but the first places
// beyond, the first of equal largest deviations and the hours before each total row depend on it.
void run_summary::add(const std::shared_ptr<const std::string>& file, long first_line,
                      const layout& lay, const summary_part& part) {
  volume_ = volume_ || lay.volume;
  // A unit without rows (title lines before the table) may come without
  // the table's layout.
  long rows = 0;
  for (const long n : part.rows) rows += n;
  if (rows > 0) method_ = lay.method;
  // These flags stay set once a layout has had the column, so a later table without it does not
  // drop the figures from the summary.
  index_ = index_ || lay.index;
  for (size_t q = 0; q < all_compared; ++q) {
    compared_[q] = compared_[q] || lay.archived[q].from == source::kind::field;
  }
  for (size_t c = 0; c < all_causes; ++c) {
    totals_.rows[c] += part.rows[c];
    totals_.volume[c].add(part.volume[c]);
    totals_.v_unknown[c] += part.v_unknown[c];
  }
  totals_.v_decimals = std::max(totals_.v_decimals, part.v_decimals);
  totals_.vc.add(part.vc);
  totals_.vc_archived.add(part.vc_archived);
  totals_.vc_compared.add(part.vc_compared);
  for (size_t q = 0; q < all_against; ++q) {
    for (size_t m = 0; m < gascalc::method_count; ++m)
      totals_.against[q][m].add(part.against[q][m]);
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const deviation_sum& s = part.dev[q];
    comparison& c = dev_[q];
    // An untouched part has nothing to merge.
    if (!s.touched()) continue;
    deviation_sum& d = c.d;
    d.compared += s.compared;
    d.sum.add(s.sum);
    d.against_zero += s.against_zero;
    d.lowest = std::min(d.lowest, s.lowest);
    d.highest = std::max(d.highest, s.highest);
    d.allowance_low = std::min(d.allowance_low, s.allowance_low);
    d.allowance_high = std::max(d.allowance_high, s.allowance_high);
    d.decimals_low = std::min(d.decimals_low, s.decimals_low);
    d.decimals_high = std::max(d.decimals_high, s.decimals_high);
    for (size_t w = 0; w < all_left_out; ++w) d.left[w] += s.left[w];
    // largest_at.file is null until a first deviation is merged, so that one is taken whatever its
    // size. After that a tie keeps the earlier place.
    if (s.compared > 0 &&
        (c.largest_at.file == nullptr || std::fabs(s.largest) > std::fabs(d.largest))) {
      d.largest = s.largest;
      c.largest_at = {file, first_line + s.largest_line};
    }
    // The part may count more rows beyond than it stored lines for, hence the second bound. The
    // run's own list has the same limit.
    for (long b = 0; b < s.beyond && b < static_cast<long>(beyond_lines_kept); ++b) {
      if (c.beyond_at.size() < beyond_lines_kept) {
        c.beyond_at.push_back({file, first_line + s.beyond_line[static_cast<size_t>(b)]});
      }
    }
    d.beyond += s.beyond;
  }
  check_totals(file, first_line, lay, part);
}

// Compares each total row with the hours above it. hours_ holds the hours of the parts already
// added, last_total_ the state of that tally at the previous total row of each kind. Both carry
// over from part to part, so a day cut in two by a part boundary is still summed whole.
void run_summary::check_totals(const std::shared_ptr<const std::string>& file, long first_line,
                               const layout& lay, const summary_part& part) {
  // The hours of each quantity the layout gives: v read from a field, the
  // archived vc.
  const std::array<bool, all_total_checks> given = {
      lay.inputs[static_cast<size_t>(input::v)].from == source::kind::field,
      lay.archived[static_cast<size_t>(compared::vc)].from == source::kind::field};
  if (!given[0] && !given[1]) return;
  // Runs of hours never cross files, nor layouts (a header in mid-file).
  if (hours_file_ != file || hours_layout_ != &lay) {
    hours_file_ = file;
    hours_layout_ = &lay;
    hours_ = {};
    last_total_ = {};
  }
  for (size_t q = 0; q < all_total_checks; ++q) total_checks_[q].given |= given[q];
  for (const total_mark& m : part.totals) {
    if (m.kind == total_kind::average) continue;
    auto& last = last_total_[static_cast<size_t>(m.kind)];
    for (size_t q = 0; q < all_total_checks; ++q) {
      if (!given[q]) continue;
      // With 24 hours before the first total of a kind and 48 before the second, the second has
      // upto = 48 hours, last = 24, and so a run of the 24 between them.
      hours_tally upto = hours_[q];  // every hour of the file before the total row
      upto.add(m.before[q]);
      hours_tally run = upto;  // the hours since the total row before of its kind
      run.subtract(last[q]);
      // Moved on before any of the exits below, so a total row that has no value of its own still
      // ends its run of hours.
      last[q] = upto;
      // Right after another of its kind (a month's "Итого" after a day's):
      // the hours since the file's start.
      if (!run.touched()) run = upto;
      const double total = m.value[q];
      // A total row without this value, or with no hours above it, is neither checked nor counted.
      if (std::isnan(total) || !run.touched()) continue;
      table_summary::total_check& c = total_checks_[q];
      if (run.unknown > 0) {
        ++c.unknown;
        continue;
      }
      ++c.checked;
      const auto within = [&](const hours_tally& h) {
        return total_within(total, m.decimals[q], h);
      };
      // A total may cover the hours since the last total of its kind or all hours so far, as a
      // running total does; either match will do. The second needs all of those hours known, while
      // the run was tested for that above.
      if (within(run) || (upto.unknown == 0 && within(upto))) {
        ++c.equal;
        continue;
      }
      ++c.differ;
      if (c.first.size() < beyond_lines_kept) {
        // The finer of the two precisions, so that the printed difference is not rounded away.
        const int decimals = std::max(m.decimals[q], run.most_decimals());
        c.first.push_back({{file, first_line + m.line},
                           total,
                           run.sum.value(),
                           run.known,
                           run.resolution() + half_unit(m.decimals[q]),
                           decimals});
      }
    }
  }
  for (size_t q = 0; q < all_total_checks; ++q) {
    // Must follow the loop above: each m.before counts from the start of this part, so adding the
    // part's hours earlier would count them twice.
    if (given[q]) hours_[q].add(part.hours[q]);
  }
}

// Comparisons with the methods were made if the run's own method has a compared or a refused row.
bool run_summary::against_made(size_t q) const {
  const method_deviation& own = totals_.against[q][static_cast<size_t>(method_)];
  return own.rows > 0 || own.refused > 0;
}

// Rows against a computed 0 count here too, as keep_beyond() adds them to the same figure.
bool run_summary::beyond_tolerance() const {
  for (const comparison& c : dev_) {
    if (c.d.beyond > 0) return true;
  }
  return false;
}

// Rounds the exact sums to doubles and forms the means, changing nothing in the run, so it can be
// called before the run is over.
table_summary run_summary::figures() const {
  table_summary s;
  s.method = method_;
  s.rows = totals_.rows;
  s.tolerance = tolerance_;
  s.digits = digits_;
  s.volume = volume_;
  s.index = index_;
  if (volume_) {
    exact_sum all;
    for (size_t c = 0; c < all_causes; ++c) {
      s.v_by_cause[c] = totals_.volume[c].value();
      s.v_unknown[c] = totals_.v_unknown[c];
      // Total rows repeat the volume of their hours, so adding them would count it twice. The
      // causes are added as exact sums, and the result is rounded once.
      if (c != static_cast<size_t>(cause_total)) all.add(totals_.volume[c]);
    }
    s.v = all.value();
    s.v_decimals = std::max(totals_.v_decimals, 0);
    s.vc = totals_.vc.value();
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const comparison& c = dev_[q];
    const deviation_sum& d = c.d;
    table_summary::comparison& out = s.compared[q];
    out.given = compared_[q];
    out.rows = d.compared;
    out.largest = d.largest;
    out.largest_at = c.largest_at;
    // Without a compared row there is no mean to divide for, and the bounds would still be their
    // starting values.
    if (d.compared > 0) {
      out.mean = d.sum.value() / static_cast<double>(d.compared);
      out.lowest = d.lowest;
      out.highest = d.highest;
      out.allowance_low = d.allowance_low;
      out.allowance_high = d.allowance_high;
      out.decimals_low = d.decimals_low;
      out.decimals_high = d.decimals_high;
    }
    out.beyond = d.beyond;
    out.against_zero = d.against_zero;
    out.beyond_at = c.beyond_at;
    out.left = d.left;
    // The test of q comes first because against_made() indexes an array of just all_against
    // quantities.
    out.against_made = q < all_against && d.compared > 0 && against_made(q);
    if (!out.against_made) continue;
    for (size_t m = 0; m < gascalc::method_count; ++m) {
      const method_deviation& by = totals_.against[q][m];
      table_summary::comparison::against_method& a = out.against[m];
      a.rows = by.rows;
      a.outside = by.refused;
      if (by.rows == 0) continue;
      a.mean = by.sum.value() / static_cast<double>(by.rows);
      a.lowest = by.lowest;
      a.highest = by.highest;
    }
  }
  s.total_checks = total_checks_;
  s.vc_archived = totals_.vc_archived.value();
  s.vc_recomputed = totals_.vc_compared.value();
  // The archived volumes' finest decimals, raised to 0 when none was compared or all were coarser
  // than whole units.
  s.vc_decimals = std::max(dev_[static_cast<size_t>(compared::vc)].d.decimals_high, 0);
  return s;
}

// ---- Text -------------------------------------------------------------------

namespace {

std::string rows_text(long n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// The place must have its file set. A comparison with compared rows has one for its largest
// deviation, as run_summary::add() sets it with the first.
std::string place_text(const run_place& at) { return *at.file + ":" + std::to_string(at.line); }

// Why a row was not compared, in words.
const char* left_out_text(left_out why) {
  switch (why) {
    case left_out::zero_flow:
      return "zero flow";
    case left_out::no_value:
      return "no archived value";
    case left_out::without_data:
      return "without data";
    case left_out::outside:
      return "outside the limits";
    case left_out::bad:
      return "bad";
    case left_out::v_unknown:
      return "v unknown";
  }
  return "";
}

// The gross method's own refusals, apart from the limits on its inputs and
// on what it derives from them.
bool refusal(size_t cause) {
  // Causes below gas_limit_count are numbered as gas_limit is, which makes this cast and the one
  // in cause_text() possible.
  const auto l = static_cast<gascalc::gas_limit>(cause);
  return l == gascalc::gas_limit::characterisation || l == gascalc::gas_limit::solution;
}

// What holds the volume of rows of `cause` unconverted.
std::string cause_text(size_t cause) {
  // Gaps and bad rows are no gas limits, so they must be picked out before the cast. The caller
  // skips computed rows and total rows, for which there is no wording here.
  if (cause == cause_gap) return "without data";
  if (cause == cause_bad) return "bad";
  const char* name = gascalc::limit_name(static_cast<gascalc::gas_limit>(cause));
  return refusal(cause) ? std::string("refused (") + name + ")"
                        : std::string("outside the ") + name + " limit";
}

// "against gross: mean +0.0003 %, from -0.001100 % to +0.001200 %": how the
// archived values of `compared` rows sit against one method's, the
// percentages to `digits` significant digits.
std::string against_text(gascalc::gas_method m, const table_summary::comparison::against_method& d,
                         long compared, int digits) {
  const auto dev = [&](double x) { return significant_text(x, digits, true); };
  std::string text = std::string("against ") + gascalc::method_name(m) + ": ";
  // With no rows the mean and bounds mean nothing, so the text ends here.
  if (d.rows == 0) return text + "none of the " + rows_text(compared) + " within its limits";
  text += "mean " + dev(d.mean) + " %, ";
  text += "from " + dev(d.lowest) + " % to " + dev(d.highest) + " %";
  if (d.outside > 0) {
    text += " (" + std::to_string(d.rows) + " of " + rows_text(compared) + "; " +
            std::to_string(d.outside) + " outside its limits)";
  }
  return text;
}

}  // namespace

std::vector<std::string> summary_lines(const table_summary& s) {
  // A setting of 0 asks for the shortest form elsewhere; here it becomes 4 digits, as a mean would
  // otherwise print all its digits.
  const int digits = s.digits > 0 ? s.digits : 4;
  // A deviation, signed, and an allowance or a tolerance, to `digits`.
  const auto dev = [&](double d) { return significant_text(d, digits, true); };
  const auto plain = [&](double d) { return significant_text(d, digits, false); };
  // A volume at `decimals`: a sum at the precision of its terms.
  const auto volume = [](double v, int decimals) { return fixed_text(v, decimals) + " m3"; };
  constexpr int recomputed = 2;  // decimals of a recomputed volume
  std::vector<std::string> out;
  const auto& rows = s.rows;
  long outside = 0, refused = 0;
  std::string by_limit, by_refusal;
  // Starts after index 0, which counts the computed rows. Limits and refusals are gathered into
  // separate lists, each opened by its first entry and closed after the loop.
  for (size_t i = 1; i < gascalc::gas_limit_count; ++i) {
    if (rows[i] == 0) continue;
    (refusal(i) ? refused : outside) += rows[i];
    std::string& by = refusal(i) ? by_refusal : by_limit;
    by += (by.empty() ? " (" : ", ") + std::to_string(rows[i]) + " " +
          gascalc::limit_name(static_cast<gascalc::gas_limit>(i));
  }
  if (!by_limit.empty()) by_limit += ")";
  const char* method = gascalc::method_name(s.method);
  std::string counts = rows_text(rows[0]) + " computed by " + method + ", " +
                       std::to_string(outside) + " outside the limits" + by_limit;
  if (refused > 0) {
    // The closing bracket needs no test: a refused count above 0 means that by_refusal has been
    // opened.
    counts += ", " + std::to_string(refused) + " refused by " + method + by_refusal + ")";
  }
  counts += ", " + std::to_string(rows[cause_gap]) + " without data, " +
            std::to_string(rows[cause_bad]) + (rows[cause_bad] == 1 ? " bad row" : " bad rows");
  if (const long totals = rows[cause_total]; totals > 0) {
    counts +=
        ", " + std::to_string(totals) + (totals == 1 ? " total row kept" : " total rows kept");
  }
  out.push_back(counts);
  if (s.volume) {
    long unknown = 0;
    for (size_t c = 0; c < all_causes; ++c) {
      if (c != static_cast<size_t>(cause_total)) unknown += s.v_unknown[c];
    }
    std::string line = "volumes: sum v " + volume(s.v, s.v_decimals) + " in all rows";
    if (unknown > 0) line += " but " + std::to_string(unknown) + " whose v is unknown";
    line += "; " + rows_text(rows[0]) + " computed: sum v " +
            volume(s.v_by_cause[0], s.v_decimals) + ", sum vc " + volume(s.vc, recomputed) +
            " recomputed";
    if (s.v_unknown[0] > 0) line += "; v unknown in " + rows_text(s.v_unknown[0]);
    out.push_back(line);
    std::string held = "volume not converted:";
    bool any = false;
    for (size_t c = 1; c < all_causes; ++c) {
      if (rows[c] == 0 || c == static_cast<size_t>(cause_total)) continue;
      held += any ? "; " : " ";
      any = true;
      // Appended piece by piece: GCC 12 at -O3 misreads " " + string as an
      // overlapping copy.
      held += cause_text(c);
      held += ' ';
      held += rows_text(rows[c]);
      // The sum is given only when at least one row of the cause has a known v; otherwise a 0
      // would read as a measured volume.
      if (s.v_unknown[c] < rows[c]) {
        held += ", sum v ";
        held += volume(s.v_by_cause[c], s.v_decimals);
      }
      if (s.v_unknown[c] == rows[c]) {
        held += ", v unknown";
      } else if (s.v_unknown[c] > 0) {
        held += ", v unknown in ";
        held += rows_text(s.v_unknown[c]);
      }
    }
    out.push_back(any ? held : "volume not converted: none");
  }
  // Each total row's v and vc against the hours before it.
  for (size_t q = 0; q < all_total_checks; ++q) {
    const table_summary::total_check& c = s.total_checks[q];
    // Quantities that no total row gave a value for get no line.
    if (c.checked == 0 && c.unknown == 0) continue;
    const std::string name = q == 0 ? "v" : "vc";
    std::string line = "total rows' " + name + " against their hours:";
    if (c.checked > 0) {
      line += " " + std::to_string(c.checked) + " checked, " + std::to_string(c.equal) +
              " equal to the sum of their hours within the resolution";
    }
    if (c.differ > 0) {
      line += "; " + std::to_string(c.differ) + (c.differ == 1 ? " differs" : " differ");
      for (size_t b = 0; b < c.first.size(); ++b) {
        const auto& d = c.first[b];
        line += (b == 0 ? ": " : ", ") + place_text(d.at) + " (" + name + " " +
                volume(d.total, d.decimals) + ", its " + rows_text(d.count) + " " +
                volume(d.hours, d.decimals) + ", a difference of " +
                volume(d.total - d.hours, d.decimals) + " beyond " +
                significant_text(d.allowance, 2, false) + " m3)";
      }
      if (c.differ > static_cast<long>(c.first.size())) line += ", ...";
    }
    if (c.unknown > 0) {
      line += std::string(c.checked > 0 ? ";" : "") + " " + std::to_string(c.unknown) +
              " not checked: " + name + " unknown in some of their hours";
    }
    out.push_back(line);
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const table_summary::comparison& c = s.compared[q];
    if (!c.given) continue;
    const std::string name = all_compared_names[q];
    const tolerance& t = s.tolerance[q];
    const bool is_vc = q == static_cast<size_t>(compared::vc);
    if (is_vc && c.rows > 0) {
      const double a = s.vc_archived, r = s.vc_recomputed;
      // The difference is shown at the finer of the two precisions, so archived volumes with 3
      // decimals give a difference with 3.
      const int decimals = std::max(s.vc_decimals, recomputed);
      out.push_back("vc compared in " + rows_text(c.rows) + ": sum vc archived " +
                    volume(a, s.vc_decimals) + ", recomputed " + volume(r, recomputed) +
                    ", difference " + volume(a - r, decimals) + ", " + dev(deviation(a, r)) +
                    " % (the volume-weighted difference)");
    }
    std::string line = name + "_dev in " + rows_text(c.rows);
    if (c.rows == 0) {
      line += ": none compared";
    } else {
      line += ": from " + dev(c.lowest) + " % to " + dev(c.highest) + " %, mean " + dev(c.mean) +
              " %, largest " + dev(c.largest) + " % at " + place_text(c.largest_at);
    }
    std::string left;
    for (size_t w = 0; w < all_left_out; ++w) {
      if (c.left[w] == 0) continue;
      left += (left.empty() ? "; left out: " : ", ") + std::to_string(c.left[w]) + " " +
              left_out_text(static_cast<left_out>(w));
    }
    out.push_back(line + left);
    // Rows against a computed 0 can be beyond while none was compared, and those still have to be
    // listed below.
    if (c.rows == 0 && c.beyond == 0) continue;
    std::string allowed =
        name + "_dev allowance: " + number_text(t.value) + (t.absolute ? " m3" : " %");
    if (c.rows > 0) {
      // One number when all compared rows had the same decimals, otherwise the range from coarsest
      // to finest.
      const std::string places =
          c.decimals_low == c.decimals_high
              ? std::to_string(c.decimals_high)
              : std::to_string(c.decimals_low) + " to " + std::to_string(c.decimals_high);
      const std::string unit = t.absolute ? " m3" : " %";
      allowed.append(" plus the resolution of ").append(name).append("'s ").append(places);
      allowed.append(" decimals, ");
      if (c.allowance_low == c.allowance_high) {
        allowed.append(plain(c.allowance_high)).append(unit).append(" on every row");
      } else {
        allowed.append(plain(c.allowance_low)).append(unit).append(" to ");
        allowed.append(plain(c.allowance_high)).append(unit).append(" by row");
      }
    }
    out.push_back(allowed);
    if (c.systematic()) {
      out.push_back(name + "_dev: a systematic offset of " + dev(c.lowest) + " % to " +
                    dev(c.highest) + " %: every compared row beyond the allowance, " +
                    (c.lowest > 0 ? "all above" : "all below"));
    }
    std::string beyond = name + "_dev: " + std::to_string(c.beyond) + " beyond the allowance";
    if (c.against_zero > 0) {
      beyond += " (" + std::to_string(c.against_zero) + " where the computed " + name +
                " is 0 and the archived not)";
    }
    for (size_t b = 0; b < c.beyond_at.size(); ++b) {
      beyond += (b == 0 ? ": " : ", ") + place_text(c.beyond_at[b]);
    }
    // The count goes on after the list of places is full, and the dots show that more rows follow.
    if (c.beyond > static_cast<long>(c.beyond_at.size())) beyond += ", ...";
    out.push_back(beyond);
    // Where the rows were set against each method (the summary is reported).
    if (c.against_made) {
      std::string against = "archived " + name + " ";
      for (const gascalc::gas_method m : gascalc::methods_in_order) {
        if (m != gascalc::methods_in_order[0]) against += "; ";
        // The results are indexed by the method's enum value, while the text follows
        // methods_in_order, so the two orders need not agree.
        against += against_text(m, c.against[static_cast<size_t>(m)], c.rows, digits);
      }
      out.push_back(against);
    }
  }
  return out;
}

}  // namespace gascalc_table
