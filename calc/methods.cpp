// The methods' names.
#include <gascalc/inputs.h>

namespace gascalc {

// A value outside the enumerators falls through to the empty string.
const char* method_name(gas_method method) {
  switch (method) {
    case gas_method::nx19:
      return "nx19";
    case gas_method::gross:
      return "gross";
  }
  return "";
}

// Comparing with method_name keeps each spelling in one place for both directions.
std::optional<gas_method> method_named(std::string_view name) {
  for (const gas_method m : methods_in_order) {
    if (name == method_name(m)) return m;
  }
  return std::nullopt;
}

// This literal is not built from method_name, so a new or renamed method must be entered here too.
const char* method_names() { return "nx19, gross"; }

const char* method_title(gas_method method) {
  switch (method) {
    case gas_method::nx19:
      return "the modified NX19 correlation";
    case gas_method::gross:
      return "the AGA 8 gross method 2 / SGERG-88 virial equation";
  }
  return "";
}

}  // namespace gascalc
