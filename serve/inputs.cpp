#include "inputs.h"

#include <cmath>

#include "calc/text.h"
#include "number/number.h"

namespace gascalc_serve {

namespace input_keys {

key classify(std::string_view name) {
  constexpr std::string_view unit_suffix = "_unit";
  if (name == "digits") return {kind::digits, input::p};
  const bool is_unit = name.size() > unit_suffix.size() &&
                       name.substr(name.size() - unit_suffix.size()) == unit_suffix;
  const std::string_view base = is_unit ? name.substr(0, name.size() - unit_suffix.size()) : name;
  if (const auto in = gascalc::evaluation_input_named(base))
    return {is_unit ? kind::unit : kind::input, *in};
  return {kind::unknown, input::p};
}

bool set_unit(evaluation_inputs& in, input which, std::string_view name, std::string_view spelling,
              std::string& error) {
  const gascalc::input_unit u = gascalc::parse_input_unit(which, spelling);
  if (!u.u) {
    error = std::string(name) + ": " + u.message;
    return false;
  }
  switch (which) {
    case input::p:
      in.units.p = *u.u;
      in.p_unit = u;
      in.p_unit_text = std::string(spelling);
      break;
    case input::t:
      in.units.t = *u.u;
      break;
    case input::den:
      in.units.den = *u.u;
      break;
    case input::co2:
      in.units.co2 = *u.u;
      break;
    case input::n2:
      in.units.n2 = *u.u;
      break;
    case input::patm:
      in.patm_unit = *u.u;
      break;
    case input::v:        // m3, the only volume unit
    case input::v_index:  // a table's alone: never named here
      break;
  }
  return true;
}

bool set_digits(evaluation_inputs& in, double value, std::string_view name, std::string& error) {
  if (!(value >= 0 && value <= 17) || std::floor(value) != value) {
    error = std::string(name) + ": not a number of digits from 0 (the shortest form) to 17";
    return false;
  }
  in.digits = static_cast<int>(value);
  return true;
}

std::string unknown(std::string_view what, std::string_view name) {
  return "unknown " + std::string(what) + " " + gascalc::text::quote(name) +
         "; known: " + gascalc::evaluation_input_names() +
         ", their units p_unit ... v_unit, and digits";
}

std::string missing(const std::array<bool, input_count>& given, std::string_view what) {
  for (const input i : gascalc::evaluation_inputs) {
    if (i < input::patm && !given[at(i)]) {
      return "missing " + std::string(what) + " '" + gascalc::input_name(i) + "'";
    }
  }
  return {};
}

std::string patm_unit_alone(const evaluation_inputs& in, std::string_view what) {
  if (std::string refusal = gascalc::kind_refusal(in.p_unit, in.p_unit_text, in.gauge());
      !refusal.empty()) {
    return std::string(what) + " 'p_unit': " + refusal;
  }
  if (!in.patm_unit || in.gauge()) return {};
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
      in.values[at(k.which)].assign(1, v);
    }
  }
  error = missing(given, "parameter");
  if (error.empty()) error = patm_unit_alone(in, "parameter");
  in.count = 1;
  return error.empty() ? 0 : bad_request;
}

gascalc::gas_input converted(const evaluation_inputs& in, size_t i) {
  const gascalc::gas_record rec{in.value(input::p, i), in.value(input::t, i),
                                in.value(input::den, i), in.value(input::co2, i),
                                in.value(input::n2, i)};
  if (!in.gauge()) return gascalc::convert(rec, in.units);
  return gascalc::convert_gauge(rec, in.units, in.value(input::patm, i),
                                gascalc::patm_unit(in.patm_unit, in.units.p));
}

}  // namespace gascalc_serve
