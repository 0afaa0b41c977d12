/*
 * Turns the outcome of a table run into one line of JSON. figures_json builds the object from the
 * summary's counts and volumes, with number() guarding the floating-point values; outcome_json
 * adds the bad rows, the warnings and the text lines, then serializes it all. The figures are
 * taken once, so the JSON values and the summary lines come from the same numbers.
 */
#include "outcome_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace gascalc_serve {

namespace {

using namespace gascalc_table;
using json = nlohmann::ordered_json;

// A number as JSON holds it: null for a NaN or an infinity.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

const char* limit_name(size_t cause) {
  // The summary's cause indexes are cast straight to gas_limit, so the two numberings must agree
  // for every cause passed here.
  return gascalc::limit_name(static_cast<gascalc::gas_limit>(cause));
}

json figures_json(const table_summary& s) {
  json j;
  j["computed"] = s.rows[0];
  json outside;
  long total = 0;
  for (size_t i = 1; i <= 5; ++i) {
    outside[limit_name(i)] = s.rows[i];
    total += s.rows[i];
  }
  j["outside"] = outside;
  j["without_data"] = s.rows[cause_gap];
  j["bad"] = s.rows[cause_bad];
  if (s.volume) {
    j["v"] = number(s.v);
    j["v_computed"] = number(s.v_by_cause[0]);
    j["vc"] = number(s.vc);
    json held;
    for (size_t c = 1; c < all_causes; ++c) {
      // The gap and bad causes are not passed to limit_name; they get the same names as their row
      // counts above.
      const char* name = c == cause_gap ? "without_data" : c == cause_bad ? "bad" : limit_name(c);
      held[name] = number(s.v_by_cause[c]);
    }
    j["v_not_converted"] = held;
  }
  j["tolerance"] = number(s.tolerance);
  // Starts as an empty object, since a default json would be written as null when nothing was
  // compared.
  json compared = json::object();
  for (size_t q = 0; q < all_compared; ++q) {
    const table_summary::comparison& c = s.compared[q];
    if (!c.given) continue;
    json one;
    one["rows"] = c.rows;
    // With no rows compared there is no largest row, so its keys are left out and its file is not
    // dereferenced.
    if (c.rows > 0) {
      one["largest"] = number(c.largest);
      one["largest_line"] = c.largest_at.line;
      one["largest_file"] = *c.largest_at.file;
      one["mean"] = number(c.mean);
    }
    one["beyond"] = c.beyond;
    one["against_zero"] = c.against_zero;
    json lines = json::array();
    for (const run_place& at : c.beyond_at) lines.push_back(at.line);
    one["beyond_lines"] = lines;
    if (q == static_cast<size_t>(compared::vc) && c.rows > 0) {
      one["vc_archived"] = number(s.vc_archived);
      one["vc_recomputed"] = number(s.vc_recomputed);
      one["difference"] = number(s.vc_archived - s.vc_recomputed);
      one["difference_percent"] = number(deviation(s.vc_archived, s.vc_recomputed));
    }
    compared[all_compared_names[q]] = one;
  }
  j["compared"] = compared;
  j["outside_total"] = total;
  return j;
}

}  // namespace

std::string outcome_json(const run_outcome& outcome) {
  const table_summary figures = outcome.summary().figures();
  json j = figures_json(figures);
  // As gascalc-batch writes them on standard error, in its order.
  json bad = json::array();
  json lines = json::array();
  for (const bad_row_note& b : outcome.bad_rows()) {
    bad.push_back({{"line", b.line}, {"message", b.message}});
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
  // The -1 keeps it on one line, and replace writes U+FFFD for invalid UTF-8, where the default
  // handler would throw.
  return j.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace gascalc_serve
