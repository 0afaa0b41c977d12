/*
 * Reads evaluation inputs from query parameters, with checks that the JSON reader shares. Names go
 * through classify, values and units are stored as they come, and missing and patm_unit_alone run
 * last, since the parameters may come in any order. From the filled evaluation_inputs,
 * record_form_of then tells the library how to take the columns, and values_of picks out one
 * element.
 */
#include "inputs.h"

#include <cmath>
#include <limits>

#include "calc/text.h"
#include "number/number.h"

namespace gascalc_serve {

namespace input_keys {

key classify(std::string_view name) {
  constexpr std::string_view unit_suffix = "_unit";
  // For digits and unknown names, input::p is only a filler: look at the kind before using it.
  if (name == "digits") return {kind::digits, input::p};
  // The name must be longer than the suffix, so a bare "_unit" is looked up whole, while "p_unit"
  // gives the base "p".
  const bool is_unit = name.size() > unit_suffix.size() &&
                       name.substr(name.size() - unit_suffix.size()) == unit_suffix;
  const std::string_view base = is_unit ? name.substr(0, name.size() - unit_suffix.size()) : name;
  if (const auto in = gascalc::input_named(base)) return {is_unit ? kind::unit : kind::input, *in};
  return {kind::unknown, input::p};
}

bool set_unit(evaluation_inputs& in, input which, std::string_view name, std::string_view spelling,
              std::string& error) {
  const gascalc::input_unit u = gascalc::parse_input_unit(which, spelling);
  if (!u.u) {
    error = std::string(name) + ": " + u.message;
    return false;
  }
  in.units[at(which)] = *u.u;
  // p_unit is kept whole, with its spelling: whether its kind of pressure fits depends on patm,
  // which may come later, so patm_unit_alone checks it at the end.
  if (which == input::p) {
    in.p_unit = u;
    in.p_unit_text = std::string(spelling);
  }
  in.patm_unit_given = in.patm_unit_given || which == input::patm;
  return true;
}

bool set_digits(evaluation_inputs& in, double value, std::string_view name, std::string& error) {
  // The negated range also refuses a NaN, which fails both comparisons; 2.5 is caught by the floor
  // test.
  if (!(value >= 0 && value <= 17) || std::floor(value) != value) {
    error = std::string(name) + ": not a number of digits from 0 (the shortest form) to 17";
    return false;
  }
  in.digits = static_cast<int>(value);
  return true;
}

std::string unknown(std::string_view what, std::string_view name) {
  return "unknown " + std::string(what) + " " + gascalc::text::quote(name) +
         "; known: " + gascalc::input_names() + ", their units p_unit ... v_unit, and digits";
}

std::string missing(const std::array<bool, input_count>& given, std::string_view what) {
  for (const input i : gascalc::inputs_in_order) {
    // patm and v are optional and come last among the inputs, so only those before patm are
    // required.
    if (i < input::patm && !given[at(i)]) {
      return "missing " + std::string(what) + " '" + gascalc::input_name(i) + "'";
    }
  }
  return {};
}

// To be called once the values are in: gauge() goes by whether patm has a value.
std::string patm_unit_alone(const evaluation_inputs& in, std::string_view what) {
  if (std::string refusal = gascalc::kind_refusal(in.p_unit, in.p_unit_text, in.gauge());
      !refusal.empty()) {
    return std::string(what) + " 'p_unit': " + refusal;
  }
  if (!in.patm_unit_given || in.gauge()) return {};
  return std::string(what) +
         " 'patm_unit' without 'patm': give patm (the atmospheric pressure) "
         "with it, or leave it out when p is absolute";
}

}  // namespace input_keys

int read_query_inputs(const name_values& query, evaluation_inputs& in, std::string& error) {
  using namespace input_keys;
  std::array<bool, input_count> given{};
  std::array<bool, input_count> unit_given{};
  bool digits_given = false;
  for (const auto& [name, text] : query) {
    const key k = classify(name);
    const std::string label = "parameter " + gascalc::text::quote(name);
    // An unknown name also points at digits_given, but the next check returns before the flag is
    // used.
    bool* seen = k.k == kind::input  ? &given[at(k.which)]
                 : k.k == kind::unit ? &unit_given[at(k.which)]
                                     : &digits_given;
    if (k.k == kind::unknown) {
      error = unknown("parameter", name);
      return bad_request;
    }
    if (*seen) {
      error = label + " given twice";
      return bad_request;
    }
    *seen = true;
    if (k.k == kind::unit) {
      if (!set_unit(in, k.which, label, text, error)) return bad_request;
      continue;
    }
    double v = 0;
    const auto status = gascalc_number::parse_number(text, true, v);
    if (status != gascalc_number::number_status::ok) {
      error = label;
      error += status == gascalc_number::number_status::empty
                   ? ": empty"
                   : ": not a number: " + gascalc::text::quote(text);
      return bad_request;
    }
    // As JSON has it: a number past the doubles is no number.
    if (!std::isfinite(v)) {
      error = label + ": " + gascalc::text::quote(text) + " is out of the range of a double";
      return bad_request;
    }
    if (k.k == kind::digits) {
      if (!set_digits(in, v, label, error)) return bad_request;
    } else {
      // A column of one value is broadcast by value(), whatever the element asked for.
      in.values[at(k.which)].assign(1, v);
    }
  }
  error = missing(given, "parameter");
  if (error.empty()) error = patm_unit_alone(in, "parameter");
  in.count = 1;
  return error.empty() ? 0 : bad_request;
}

gascalc::record_form record_form_of(const evaluation_inputs& in) {
  constexpr size_t p = at(input::p), patm = at(input::patm);
  gascalc::record_form form;
  form.units = in.units;
  // units[patm] may still hold its default, so it counts only when patm_unit was given; otherwise
  // the unit of p is passed to stand in.
  form.units[patm] = gascalc::patm_unit(
      in.patm_unit_given ? std::optional(in.units[patm]) : std::nullopt, in.units[p]);
  form.pressure = in.gauge() ? gascalc::pressure_kind::gauge : gascalc::pressure_kind::absolute;
  form.volume = in.volume();
  form.missing = gascalc::missing_input::outside_limits;  // null
  bool any_array = false;
  for (size_t k = 0; k <= patm; ++k) any_array = any_array || in.is_array[k];
  // With p an array and t one number, t is shared and p is not. When none is an array, shared
  // keeps its defaults; v has no part in either loop.
  for (size_t k = 0; k <= patm && any_array; ++k) form.shared[k] = !in.is_array[k];
  return form;
}

gascalc::input_values values_of(const evaluation_inputs& in, size_t i) {
  gascalc::input_values x;
  for (const input k : gascalc::inputs_in_order) {
    // An absent patm or v has an empty column, which value() must not index.
    x[at(k)] = in.values[at(k)].empty() ? std::numeric_limits<double>::quiet_NaN() : in.value(k, i);
  }
  return x;
}

}  // namespace gascalc_serve
