#include "outcome_json.h"

#include <nlohmann/json.hpp>

namespace gascalc_serve {

std::string outcome_json(const gascalc_table::run_summary& summary,
                         const gascalc_table::run_outcome& outcome) {
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(summary.json());
  long total = 0;
  for (const auto& [limit, count] : j["outside"].items()) total += count.get<long>();
  j["outside_total"] = total;
  // As gascalc-batch writes them on standard error, in its order.
  nlohmann::ordered_json bad = nlohmann::ordered_json::array();
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& b : outcome.bad_rows()) {
    bad.push_back({{"line", b.line}, {"message", b.message}});
    lines.push_back(*b.file + ":" + std::to_string(b.line) + ": " + b.message);
  }
  j["bad_rows"] = bad;
  j["warnings"] = outcome.warnings();
  for (const std::string& w : outcome.warnings()) lines.push_back(w);
  const auto kept = static_cast<long>(gascalc_table::run_outcome::kept_bad_rows);
  if (outcome.bad() > kept) {
    lines.push_back(std::to_string(outcome.bad()) + " bad rows in all, " +
                    std::to_string(outcome.bad() - kept) + " not shown above");
  }
  for (const std::string& line : summary.lines()) lines.push_back(line);
  j["lines"] = lines;
  return j.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace gascalc_serve
