#include "table_options.h"

#include <algorithm>

#include "table/options.h"

namespace gascalc_serve {

using namespace gascalc_table;

std::string read_table_options(const name_values& query, table_options& out,
                               std::initializer_list<std::string_view> also) {
  out.start.inputs.front = option_front::http;
  options_given given{};
  for (const auto& [name, value] : query) {
    if (std::find(also.begin(), also.end(), name) != also.end()) continue;
    const table_option_info* option = table_option_named(name);
    if (option == nullptr) {
      std::string known;
      for (const table_option_info& o : gascalc_table::table_options) {
        known.append(known.empty() ? "" : ", ").append(o.parameter);
      }
      for (const std::string_view a : also) known.append(", ").append(a);
      std::string message = "unknown parameter '" + name + "'; known: ";
      return message.append(known);
    }
    if (std::string error = set_table_option(*option, value, out.choice, out.start, given);
        !error.empty()) {
      return error;
    }
  }
  return finish_table_options(out.choice, out.start);
}

}  // namespace gascalc_serve
