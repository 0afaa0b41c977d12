// The methods' names.
#include <gascalc/inputs.h>

namespace gascalc {

namespace {

// In the order of gas_method.
constexpr const char* names[] = {"nx19", "gross"};

}  // namespace

const char* method_name(gas_method method) { return names[static_cast<int>(method)]; }

std::optional<gas_method> method_named(std::string_view name) {
  for (const gas_method m : {gas_method::nx19, gas_method::gross}) {
    if (name == method_name(m)) return m;
  }
  return std::nullopt;
}

const char* method_names() { return "nx19, gross"; }

}  // namespace gascalc
