// The inputs' names, quantities and default units, and the unit an input may
// be given in.
#include <gascalc/inputs.h>

#include "text.h"

namespace gascalc {

namespace {

// Each input's name, quantity and default unit, in the order of `input`.
const struct {
  const char* name;
  quantity q;
  unit default_unit;
} inputs[input_count] = {
    {"p", quantity::pressure, unit::mpa},     {"t", quantity::temperature, unit::k},
    {"den", quantity::density, unit::kg_m3},  {"co2", quantity::content, unit::percent},
    {"n2", quantity::content, unit::percent}, {"patm", quantity::pressure, unit::mpa},
    {"v", quantity::volume, unit::m3},
};

const auto& entry(input in) { return inputs[static_cast<int>(in)]; }

}  // namespace

const char* input_name(input in) { return entry(in).name; }

std::optional<input> input_named(std::string_view name) {
  for (const input in : inputs_in_order) {
    if (name == entry(in).name) return in;
  }
  return std::nullopt;
}

std::string input_names() {
  std::string names;
  for (const input in : inputs_in_order)
    names.append(names.empty() ? "" : ", ").append(input_name(in));
  return names;
}

quantity quantity_of(input in) { return entry(in).q; }

unit default_unit(input in) { return entry(in).default_unit; }

unit patm_unit(std::optional<unit> given, unit p_unit) { return given ? *given : p_unit; }

std::string accepted_units(input in) {
  return std::string(input_name(in)) + " takes " + unit_names(quantity_of(in));
}

std::string unit_refusal(input in, unit u) {
  if (quantity_of(u) == quantity_of(in)) return {};
  return std::string(unit_name(u)) + " is not a " + quantity_name(quantity_of(in)) + " unit; " +
         accepted_units(in);
}

std::string unknown_unit_message(input in, std::string_view quoted_spelling) {
  return "unknown unit " + std::string(quoted_spelling) + " for " + input_name(in) + "; " +
         accepted_units(in);
}

input_unit parse_input_unit(input in, std::string_view spelling) {
  const std::optional<unit> u = parse_unit(spelling);
  if (!u) return {std::nullopt, unknown_unit_message(in, text::quote(spelling))};
  std::string refusal = unit_refusal(in, *u);
  if (!refusal.empty()) return {std::nullopt, std::move(refusal)};
  return {u, {}};
}

}  // namespace gascalc
