// The summary's arithmetic: exact sums in fixed point, the parts of chunks
// added in order, and the figures as text and JSON.
#include "table/summary.h"

#include <gascalc/gas.h>

#include <cmath>
#include <cstring>

#include "number/number.h"

namespace gascalc_table {

using namespace gascalc_number;

// ---- Exact sums -------------------------------------------------------------

void exact_sum::add(double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  empty_ = false;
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
  if (e != 0) {
    m |= uint64_t{1} << 52;
    pos = e - 1;
  }
  const __int128 w = static_cast<__int128>(m) << (pos % 32);
  part_[static_cast<size_t>(pos / 32)] += (bits >> 63) != 0 ? -w : w;
  if (++since_carry_ >= uint32_t{1} << 30) carry();
}

void exact_sum::carry() {
  for (size_t i = 0; i + 1 < part_.size(); ++i) {
    const __int128 c = part_[i] >> 32;  // floor: the part is left in [0, 2^32)
    part_[i] -= c * (static_cast<__int128>(1) << 32);
    part_[i + 1] += c;
  }
  since_carry_ = 0;
}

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

double exact_sum::value() const {
  if (nan_ || (plus_inf_ && minus_inf_)) return std::numeric_limits<double>::quiet_NaN();
  if (plus_inf_) return std::numeric_limits<double>::infinity();
  if (minus_inf_) return -std::numeric_limits<double>::infinity();
  exact_sum s = *this;
  s.carry();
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
  for (int j = h; j > h - 4; --j) t = t << 32 | (j >= 0 ? digit[static_cast<size_t>(j)] : 0);
  for (int j = h - 4; j >= 0; --j) {
    if (digit[static_cast<size_t>(j)] != 0) {
      t |= 1;  // sticky: far below the rounding place, as the top digit is not 0
      break;
    }
  }
  int lead = 127;
  while (((t >> lead) & 1) == 0) --lead;
  const int shift = lead - 52;  // at least 44
  uint64_t mantissa = static_cast<uint64_t>(t >> shift);
  const unsigned __int128 rest = t & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (mantissa & 1) != 0)) ++mantissa;
  const double v = std::ldexp(static_cast<double>(mantissa), shift + 32 * (h - 3) - 1074);
  return negative ? -v : v;
}

// ---- Parts ------------------------------------------------------------------

double deviation(double archived, double computed) {
  return (archived - computed) / computed * 100;
}

void summary_part::clear() {
  rows.fill(0);
  for (exact_sum& v : volume) v.clear();
  vc.clear();
  vc_archived.clear();
  vc_compared.clear();
  for (deviation_sum& d : dev) {
    if (d.compared != 0 || d.beyond != 0 || !d.sum.empty()) d = deviation_sum{};
  }
}

void summary_part::add_deviation(int q, double d, long line, double tolerance) {
  deviation_sum& s = dev[static_cast<size_t>(q)];
  ++s.compared;
  s.sum.add(d);
  if (s.largest_line < 0 || std::fabs(d) > std::fabs(s.largest)) {
    s.largest = d;
    s.largest_line = line;
  }
  if (std::fabs(d) > tolerance) {
    if (s.beyond < static_cast<long>(beyond_lines_kept)) {
      s.beyond_line[static_cast<size_t>(s.beyond)] = line;
    }
    ++s.beyond;
  }
}

void summary_part::add_against_zero(int q, long line) {
  deviation_sum& s = dev[static_cast<size_t>(q)];
  if (s.beyond < static_cast<long>(beyond_lines_kept)) {
    s.beyond_line[static_cast<size_t>(s.beyond)] = line;
  }
  ++s.beyond;
  ++s.against_zero;
}

void run_summary::add(const std::shared_ptr<const std::string>& file, long first_line,
                      const layout& lay, const summary_part& part) {
  volume_ = volume_ || lay.volume;
  for (size_t q = 0; q < all_compared; ++q) {
    compared_[q] = compared_[q] || lay.archived[q].from == source::kind::field;
  }
  for (size_t c = 0; c < all_causes; ++c) {
    totals_.rows[c] += part.rows[c];
    totals_.volume[c].add(part.volume[c]);
  }
  totals_.vc.add(part.vc);
  totals_.vc_archived.add(part.vc_archived);
  totals_.vc_compared.add(part.vc_compared);
  for (size_t q = 0; q < all_compared; ++q) {
    const deviation_sum& s = part.dev[q];
    comparison& c = dev_[q];
    if (s.compared == 0 && s.beyond == 0) continue;
    c.compared += s.compared;
    c.sum.add(s.sum);
    c.against_zero += s.against_zero;
    if (s.compared > 0 &&
        (c.largest_at.file == nullptr || std::fabs(s.largest) > std::fabs(c.largest))) {
      c.largest = s.largest;
      c.largest_at = {file, first_line + s.largest_line};
    }
    for (long b = 0; b < s.beyond && b < static_cast<long>(beyond_lines_kept); ++b) {
      if (c.beyond_at.size() < beyond_lines_kept) {
        c.beyond_at.push_back({file, first_line + s.beyond_line[static_cast<size_t>(b)]});
      }
    }
    c.beyond += s.beyond;
  }
}

bool run_summary::beyond_tolerance() const {
  for (const comparison& c : dev_) {
    if (c.beyond > 0) return true;
  }
  return false;
}

table_summary run_summary::figures() const {
  table_summary s;
  s.rows = totals_.rows;
  s.tolerance = tolerance_;
  s.volume = volume_;
  if (volume_) {
    exact_sum all;
    for (size_t c = 0; c < all_causes; ++c) {
      all.add(totals_.volume[c]);
      s.v_by_cause[c] = totals_.volume[c].value();
    }
    s.v = all.value();
    s.vc = totals_.vc.value();
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const comparison& c = dev_[q];
    table_summary::comparison& out = s.compared[q];
    out.given = compared_[q];
    out.rows = c.compared;
    out.largest = c.largest;
    out.largest_at = c.largest_at;
    if (c.compared > 0) out.mean = c.sum.value() / static_cast<double>(c.compared);
    out.beyond = c.beyond;
    out.against_zero = c.against_zero;
    out.beyond_at = c.beyond_at;
  }
  s.vc_archived = totals_.vc_archived.value();
  s.vc_recomputed = totals_.vc_compared.value();
  return s;
}

// ---- Text -------------------------------------------------------------------

namespace {

std::string rows_text(long n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

std::string place_text(const run_place& at) { return *at.file + ":" + std::to_string(at.line); }

}  // namespace

std::vector<std::string> summary_lines(const table_summary& s) {
  std::vector<std::string> out;
  const auto& rows = s.rows;
  long outside = 0;
  std::string by_limit;
  for (size_t i = 1; i <= 5; ++i) {
    if (rows[i] == 0) continue;
    outside += rows[i];
    by_limit += (by_limit.empty() ? " (" : ", ") + std::to_string(rows[i]) + " " +
                gascalc::limit_name(static_cast<gascalc::gas_limit>(i));
  }
  if (!by_limit.empty()) by_limit += ")";
  out.push_back(rows_text(rows[0]) + " computed, " + std::to_string(outside) +
                " outside the limits" + by_limit + ", " + std::to_string(rows[cause_gap]) +
                " without data, " + std::to_string(rows[cause_bad]) +
                (rows[cause_bad] == 1 ? " bad row" : " bad rows"));
  if (s.volume) {
    out.push_back("volumes: sum v " + number_text(s.v) + " m3 in all rows; " + rows_text(rows[0]) +
                  " computed: sum v " + number_text(s.v_by_cause[0]) + " m3, sum vc " +
                  number_text(s.vc) + " m3 recomputed");
    std::string held = "volume not converted:";
    bool any = false;
    for (size_t c = 1; c < all_causes; ++c) {
      if (rows[c] == 0) continue;
      held += any ? "; " : " ";
      any = true;
      held += c == cause_gap ? std::string("without data")
              : c == cause_bad
                  ? std::string("bad")
                  : std::string("outside the ") +
                        gascalc::limit_name(static_cast<gascalc::gas_limit>(c)) + " limit";
      // Appended piece by piece: GCC 12 at -O3 misreads " " + string as an
      // overlapping copy.
      held += ' ';
      held += rows_text(rows[c]);
      held += ", sum v ";
      held += number_text(s.v_by_cause[c]);
      held += " m3";
    }
    out.push_back(any ? held : "volume not converted: none");
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const table_summary::comparison& c = s.compared[q];
    if (!c.given) continue;
    const std::string name = all_compared_names[q];
    if (q == static_cast<size_t>(compared::vc) && c.rows > 0) {
      const double a = s.vc_archived, r = s.vc_recomputed;
      out.push_back("vc compared in " + rows_text(c.rows) + ": sum vc archived " + number_text(a) +
                    " m3, recomputed " + number_text(r) + " m3, difference " + number_text(a - r) +
                    " m3, " + number_text(deviation(a, r)) + " %");
    }
    std::string line = name + "_dev in " + rows_text(c.rows);
    if (c.rows == 0) {
      line += ": none compared";
    } else {
      line += ": largest deviation " + number_text(c.largest) + " % at " +
              place_text(c.largest_at) + ", mean " + number_text(c.mean) + " %";
    }
    if (c.rows == 0 && c.beyond == 0) {
      out.push_back(line);
      continue;
    }
    line += "; " + std::to_string(c.beyond) + " beyond the tolerance of " +
            number_text(s.tolerance) + " %";
    if (c.against_zero > 0) {
      line += " (" + std::to_string(c.against_zero) + " where the computed " + name +
              " is 0 and the archived not)";
    }
    for (size_t b = 0; b < c.beyond_at.size(); ++b) {
      line += (b == 0 ? ": " : ", ") + place_text(c.beyond_at[b]);
    }
    if (c.beyond > static_cast<long>(c.beyond_at.size())) line += ", ...";
    out.push_back(line);
  }
  return out;
}

}  // namespace gascalc_table
