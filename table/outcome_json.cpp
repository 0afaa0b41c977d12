/*
 * Turns a finished run into one JSON object. outcome_json takes the summary's figures once, has
 * figures_json lay them out, then adds the bad rows, the warnings and the text lines made from the
 * same figures, so the numbers and the words agree. Keys come out in the order they are set here,
 * and figures held as doubles pass through number(), which gives null where JSON has no value for
 * them.
 */
#include "table/outcome_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace gascalc_table {

namespace {

using json = nlohmann::ordered_json;

// A number as JSON holds it: null for a NaN or an infinity.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A cause that is a limit has the same number as its gas_limit; cause_gap and cause_bad do not, so
// cause_key picks them out before it calls this.
const char* limit_name(size_t cause) {
  return gascalc::limit_name(static_cast<gascalc::gas_limit>(cause));
}

// The gross method's own refusals, apart from the limits on its inputs and
// on what it derives from them.
bool refusal(size_t cause) {
  const auto l = static_cast<gascalc::gas_limit>(cause);
  return l == gascalc::gas_limit::characterisation || l == gascalc::gas_limit::solution;
}

// A cause's key: a limit's name, "without_data", "bad".
const char* cause_key(size_t c) {
  return c == cause_gap ? "without_data" : c == cause_bad ? "bad" : limit_name(c);
}

// Indexed as comparison::left is: a new reason needs its key at the same place, or counts go out
// under the wrong name.
constexpr const char* left_out_keys[all_left_out] = {"zero_flow", "no_value", "without_data",
                                                     "outside",   "bad",      "v_unknown"};

json figures_json(const table_summary& s) {
  // The causes the method can give: NX19 mod's limits (den to p), and the
  // gross method's beside them (hs, methane) and its refusals.
  const size_t causes = s.method == gascalc::gas_method::gross
                            ? gascalc::gas_limit_count
                            : static_cast<size_t>(gascalc::gas_limit::p) + 1;
  json j;
  j["method"] = gascalc::method_name(s.method);
  j["computed"] = s.rows[0];
  // Both start as null and become objects with their first key, so `refused` stays null, and is
  // left out, for a method whose causes hold no refusal.
  json outside, refused;
  long total = 0;
  for (size_t i = 1; i < causes; ++i) {
    (refusal(i) ? refused : outside)[limit_name(i)] = s.rows[i];
    // Refusals are not counted as outside: 3 rows outside one limit, 2 outside another and 4
    // refused make outside_total 5.
    if (!refusal(i)) total += s.rows[i];
  }
  j["outside"] = outside;
  if (!refused.is_null()) j["refused"] = refused;
  j["without_data"] = s.rows[cause_gap];
  j["bad"] = s.rows[cause_bad];
  j["totals"] = s.rows[cause_total];
  if (s.volume) {
    j["v"] = number(s.v);
    j["v_computed"] = number(s.v_by_cause[0]);
    j["vc"] = number(s.vc);
    json held;
    json unknown;
    long all = 0;
    for (size_t c = 0; c < static_cast<size_t>(cause_total); ++c) {
      // Skips the causes that only the gross method gives, between this method's last limit and
      // cause_gap.
      if (c >= causes && c < static_cast<size_t>(cause_gap)) continue;
      // Cause 0 is the computed rows: their volume is in v_computed already, so only their count
      // of unknown volumes is set here.
      if (c > 0) held[cause_key(c)] = number(s.v_by_cause[c]);
      unknown[c == 0 ? "computed" : cause_key(c)] = s.v_unknown[c];
      all += s.v_unknown[c];
    }
    unknown["all"] = all;
    j["v_not_converted"] = held;
    j["v_unknown"] = unknown;
    j["v_decimals"] = s.v_decimals;
    j["v_index"] = s.index;
  }
  json tolerance;
  for (size_t q = 0; q < all_compared; ++q) {
    tolerance[all_compared_names[q]] = {{"value", number(s.tolerance[q].value)},
                                        {"absolute", s.tolerance[q].absolute}};
  }
  j["tolerance"] = tolerance;
  // An object from the start, so that a run with nothing compared gives {} and not null.
  json compared = json::object();
  for (size_t q = 0; q < all_compared; ++q) {
    const table_summary::comparison& c = s.compared[q];
    if (!c.given) continue;
    json one;
    one["rows"] = c.rows;
    // Without a compared row these figures mean nothing and their keys are left out; the test also
    // guards largest_at.file, which is dereferenced below.
    if (c.rows > 0) {
      one["lowest"] = number(c.lowest);
      one["highest"] = number(c.highest);
      one["largest"] = number(c.largest);
      one["largest_line"] = c.largest_at.line;
      one["largest_file"] = *c.largest_at.file;
      one["mean"] = number(c.mean);
      one["allowance_low"] = number(c.allowance_low);
      one["allowance_high"] = number(c.allowance_high);
      one["decimals_low"] = c.decimals_low;
      one["decimals_high"] = c.decimals_high;
    }
    one["systematic"] = c.systematic();
    one["beyond"] = c.beyond;
    one["against_zero"] = c.against_zero;
    json lines = json::array();
    for (const run_place& at : c.beyond_at) lines.push_back(at.line);
    one["beyond_lines"] = lines;
    json left;
    for (size_t w = 0; w < all_left_out; ++w) left[left_out_keys[w]] = c.left[w];
    one["left_out"] = left;
    if (c.against_made) {
      json against;
      for (const gascalc::gas_method m : gascalc::methods_in_order) {
        // `against` is indexed by the method's own number, while methods_in_order sets the order
        // of the keys.
        const table_summary::comparison::against_method& d = c.against[static_cast<size_t>(m)];
        json by = {{"rows", d.rows}, {"outside", d.outside}};
        if (d.rows > 0) {
          by["mean"] = number(d.mean);
          by["lowest"] = number(d.lowest);
          by["highest"] = number(d.highest);
        }
        against[gascalc::method_name(m)] = by;
      }
      one["against"] = against;
    }
    if (q == static_cast<size_t>(compared::vc) && c.rows > 0) {
      one["vc_archived"] = number(s.vc_archived);
      one["vc_recomputed"] = number(s.vc_recomputed);
      // Archived less recomputed: 1010 against 1000 gives 10, so a positive difference means the
      // archive holds more.
      one["difference"] = number(s.vc_archived - s.vc_recomputed);
      one["difference_percent"] = number(deviation(s.vc_archived, s.vc_recomputed));
    }
    compared[all_compared_names[q]] = one;
  }
  j["compared"] = compared;
  json totals_checked = json::object();
  for (size_t q = 0; q < all_total_checks; ++q) {
    const table_summary::total_check& c = s.total_checks[q];
    if (!c.given) continue;
    json differing = json::array();
    for (const auto& d : c.first) {
      differing.push_back({{"line", d.at.line},
                           {"file", *d.at.file},
                           {"total", number(d.total)},
                           {"hours_sum", number(d.hours)},
                           {"hours", d.count},
                           {"allowance", number(d.allowance)}});
    }
    // Index 0 is v and the other is vc; a third check would need its own key here, or it would
    // overwrite vc.
    totals_checked[q == 0 ? "v" : "vc"] = {{"checked", c.checked},
                                           {"equal", c.equal},
                                           {"differ", c.differ},
                                           {"unknown", c.unknown},
                                           {"differing", differing}};
  }
  j["totals_checked"] = totals_checked;
  j["outside_total"] = total;
  return j;
}

}  // namespace

std::string outcome_json(const run_outcome& outcome) {
  const table_summary figures = outcome.summary().figures();
  json j = figures_json(figures);
  // As gascalc-batch writes them on standard error, in its order.
  json bad = json::array();
  // Filled in a fixed order: the kept bad rows, the warnings, the count of bad rows not kept, then
  // the summary's lines.
  json lines = json::array();
  for (const bad_row_note& b : outcome.bad_rows()) {
    bad.push_back({{"line", b.line}, {"message", b.message}});
    // The file's name goes only into the text line, as in "a.csv:7: message"; the bad_rows entry
    // has the line number and the message.
    lines.push_back(*b.file + ":" + std::to_string(b.line) + ": " + b.message);
  }
  j["bad_rows"] = bad;
  j["warnings"] = outcome.warnings();
  for (const std::string& w : outcome.warnings()) lines.push_back(w);
  if (std::string unshown = outcome.bad_rows_not_kept(); !unshown.empty()) {
    lines.push_back(std::move(unshown));
  }
  for (std::string& line : summary_lines(figures)) lines.push_back(std::move(line));
  j["lines"] = lines;
  // Indent -1 keeps it all on one line, as a header needs. With `replace`, bytes that are not
  // UTF-8, in a file's name for instance, become U+FFFD; the default handler would throw.
  return j.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace gascalc_table
