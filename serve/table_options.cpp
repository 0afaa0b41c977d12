#include "table_options.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "table/header.h"
#include "table/number.h"

namespace gascalc_serve {

using namespace gascalc_table;

std::string read_table_options(const name_values& query, table_options& out,
                               std::initializer_list<std::string_view> also) {
  dialect_choice& choice = out.choice;
  table_choice& start = out.start;
  std::vector<std::string> seen;
  std::string error;
  for (const auto& [name, value] : query) {
    if (std::find(also.begin(), also.end(), name) != also.end()) continue;
    const bool repeatable =
        name == "column" || name == "const" || name == "unit" || name == "compare";
    if (!repeatable && std::find(seen.begin(), seen.end(), name) != seen.end()) {
      return "parameter '" + name + "' given twice";
    }
    seen.push_back(name);
    const std::string label = "parameter '" + name + "'";
    // The label and what is wrong, in one string.
    const auto wrong = [&](std::string_view what, std::string_view more = {},
                           std::string_view rest = {}) {
      std::string message = label;
      message.append(what).append(more).append(rest);
      return message;
    };
    if (name == "digits") {
      double d = 0;
      if (parse_number(value, false, d) != number_status::ok || d < 0 || d > 17 ||
          static_cast<int>(d) != d) {
        return label + ": not a number of digits from 0 (the shortest form) to 17";
      }
      choice.digits = static_cast<int>(d);
    } else if (name == "delimiter") {
      choice.sep = separator_named(value);
      if (choice.sep == 0) {
        return label + ": unknown separator '" + std::string(value) +
               "'; known: comma, semicolon, tab, space";
      }
    } else if (name == "decimal") {
      if (value != "comma" && value != "point") return label + ": not 'comma' or 'point'";
      choice.mark = value == "comma" ? ',' : '.';
    } else if (name == "column") {
      if (!add_column_option(value, start.inputs, error)) return wrong(": ", error);
    } else if (name == "const") {
      if (!add_const_option(value, start.inputs, error)) return wrong(": ", error);
    } else if (name == "unit") {
      if (!add_unit_option(value, start.inputs, error)) return wrong(": ", error);
    } else if (name == "compare") {
      if (!add_compare_option(value, start.inputs, error)) return wrong(": ", error);
    } else if (name == "tolerance") {
      if (!add_tolerance_option(value, start.inputs, error)) return wrong(": ", error);
    } else if (name == "pressure") {
      if (!add_pressure_option(value, start.inputs, error)) return wrong(": ", error);
    } else if (name == "encoding") {
      start.encoding = encoding_named(value);
      if (!start.encoding) return wrong(": unknown encoding '", value, "': utf-8 or cp1251");
    } else if (name == "skip") {
      long n = -1;
      const char* end = value.data() + value.size();
      auto [p, ec] = std::from_chars(value.data(), end, n);
      if (ec != std::errc() || p != end || n < 0 || n > 1000000000) {
        return label + ": not a count of lines from 0 to 1000000000";
      }
      start.skip = n;
    } else if (name == "header") {
      if (value != "yes" && value != "no") return label + ": not 'yes' or 'no'";
      start.header = value == "yes" ? header_mode::present : header_mode::absent;
    } else {
      return "unknown parameter '" + name +
             "'; known: digits, delimiter, decimal, column, const, unit, pressure, encoding, skip, "
             "header, compare, tolerance";
    }
  }
  if (!check_options(start.inputs, error)) return error;
  if (choice.sep == ',' && choice.mark == ',') {
    return "decimal=comma needs a delimiter other than a comma";
  }
  return {};
}

const char* const table_options_note =
    "\n(here the options are the parameters decimal=comma, column=INPUT=FIELD, "
    "const=INPUT=NUMBER, unit=INPUT=UNIT, pressure=absolute|gauge, encoding, skip and "
    "header=yes|no)";

}  // namespace gascalc_serve
