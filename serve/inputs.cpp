#include "inputs.h"

#include <cmath>

#include "table/number.h"

namespace gascalc_serve {

const std::array<const char*, input_count> input_names = {"p",  "t",    "den", "co2",
                                                          "n2", "patm", "v"};

namespace input_keys {

key classify(std::string_view name) {
  constexpr std::string_view unit_suffix = "_unit";
  if (name == "digits") return {kind::digits, in_p};
  const bool is_unit = name.size() > unit_suffix.size() &&
                       name.substr(name.size() - unit_suffix.size()) == unit_suffix;
  const std::string_view base = is_unit ? name.substr(0, name.size() - unit_suffix.size()) : name;
  for (int i = 0; i < input_count; ++i) {
    if (base == input_names[i]) return {is_unit ? kind::unit : kind::input, static_cast<input>(i)};
  }
  return {kind::unknown, in_p};
}

bool set_unit(evaluation_inputs& in, input which, std::string_view name, std::string_view spelling,
              std::string& error) {
  const auto q = gascalc::quantity_of_input(input_names[which]);
  const auto u = gascalc::parse_unit(spelling);
  if (!u || gascalc::quantity_of(*u) != *q) {
    error = std::string(name) + ": " + (u ? "not a unit of " : "unknown unit of ") +
            input_names[which] + ": " + quoted_piece(spelling) +
            "; known: " + gascalc::unit_names(*q);
    return false;
  }
  switch (which) {
    case in_p:
      in.units.p = *u;
      break;
    case in_t:
      in.units.t = *u;
      break;
    case in_den:
      in.units.den = *u;
      break;
    case in_co2:
      in.units.co2 = *u;
      break;
    case in_n2:
      in.units.n2 = *u;
      break;
    case in_v:  // m3, the only volume unit
      break;
    default:
      in.patm_unit = *u, in.patm_unit_given = true;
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
  return "unknown " + std::string(what) + " " + quoted_piece(name) +
         "; known: p, t, den, co2, n2, patm, v, their units p_unit ... v_unit, and digits";
}

std::string missing(const std::array<bool, input_count>& given, std::string_view what) {
  for (int i = 0; i < in_patm; ++i) {
    if (!given[i]) return "missing " + std::string(what) + " '" + input_names[i] + "'";
  }
  return {};
}

std::string patm_unit_alone(const evaluation_inputs& in, std::string_view what) {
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
    const std::string label = "parameter " + quoted_piece(name);
    bool* seen = k.k == kind::input  ? &given[k.which]
                 : k.k == kind::unit ? &unit_given[k.which]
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
    const auto status = gascalc_table::parse_number(text, true, v);
    if (status != gascalc_table::number_status::ok) {
      error = label;
      error += status == gascalc_table::number_status::empty
                   ? ": empty"
                   : ": not a number: " + quoted_piece(text);
      return bad_request;
    }
    // As JSON has it: a number past the doubles is no number.
    if (!std::isfinite(v)) {
      error = label + ": " + quoted_piece(text) + " is out of the range of a double";
      return bad_request;
    }
    if (k.k == kind::digits) {
      if (!set_digits(in, v, label, error)) return bad_request;
    } else {
      in.values[k.which].assign(1, v);
    }
  }
  error = missing(given, "parameter");
  if (error.empty()) error = patm_unit_alone(in, "parameter");
  in.count = 1;
  return error.empty() ? 0 : bad_request;
}

gascalc::gas_input converted(const evaluation_inputs& in, size_t i) {
  const gascalc::gas_record rec{in.value(in_p, i), in.value(in_t, i), in.value(in_den, i),
                                in.value(in_co2, i), in.value(in_n2, i)};
  if (!in.gauge()) return gascalc::convert(rec, in.units);
  return gascalc::convert_gauge(rec, in.units, in.value(in_patm, i),
                                in.patm_unit_given ? in.patm_unit : in.units.p);
}

}  // namespace gascalc_serve
