// The methods' names.
#include <gascalc/inputs.h>

namespace gascalc {

const char* method_name(gas_method method) {
  switch (method) {
    case gas_method::nx19:
      return "nx19";
    case gas_method::gross:
      return "gross";
  }
  return "";
}

std::optional<gas_method> method_named(std::string_view name) {
  for (const gas_method m : {gas_method::nx19, gas_method::gross}) {
    if (name == method_name(m)) return m;
  }
  return std::nullopt;
}

const char* method_names() { return "nx19, gross"; }

}  // namespace gascalc
