/*
 * Writes numbers and strings as JSON text, handing the digits to the number library and the
 * escaping to nlohmann::json.
 */
#include "json_text.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "number/number.h"

namespace gascalc_serve {

static_assert(max_json_number >= gascalc_number::max_number_text);

char* write_json_number(char* out, double value, int digits) {
  if (!std::isfinite(value)) {
    constexpr std::string_view null = "null";
    return std::copy(null.begin(), null.end(), out);
  }
  return gascalc_number::format_number(out, value, digits, '.');
}

void append_json_number(std::string& out, double value, int digits) {
  char text[max_json_number];
  out.append(text, write_json_number(text, value, digits));
}

void append_json_string(std::string& out, std::string_view text) {
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace gascalc_serve
