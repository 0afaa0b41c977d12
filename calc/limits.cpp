// Applicability limits of the methods.
#include "limits.h"

#include <gascalc/gas.h>
#include <gascalc/inputs.h>

#include <charconv>
#include <cstring>
#include <limits>

#include "gross.h"

namespace gascalc {

namespace {
// Inside [lower, upper]. Written as two "not outside" tests would let a NaN
// through; a missing value is not inside any limit.
bool within(double v, double lower, double upper) { return v >= lower && v <= upper; }

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr gas_method nx19 = gas_method::nx19;
constexpr gas_method gross_method = gas_method::gross;
}  // namespace

gas_input to_fractions(const gas_record& rec) {
  return {rec.p, rec.t, rec.den, rec.co2 / 100, rec.n2 / 100};
}

const std::array<method_limit, 12> limits_table = {{
    // NX19 mod.
    {nx19, gas_limit::den, &gas_input::den, 0.66, 1.05, "kg/m3"},  // standard density
    {nx19, gas_limit::n2, &gas_input::xa, 0, 0.15, "fraction"},    // nitrogen
    {nx19, gas_limit::co2, &gas_input::xy, 0, 0.15, "fraction"},   // carbon dioxide
    {nx19, gas_limit::t, &gas_input::t, 250, 340, "K"},            // temperature
    {nx19, gas_limit::p, &gas_input::p, 0.1, 12, "MPa"},           // absolute pressure
    // The gross method: its published wider range, N2 held to 20 %; den as
    // the relative density G; then, found from the analysis, the calorific
    // value's wider range, and the equivalent hydrocarbon no lighter than
    // 2 % under methane's 16.043 g/mol.
    {gross_method, gas_limit::p, &gas_input::p, 0, 12, "MPa", 1, true},
    {gross_method, gas_limit::t, &gas_input::t, 250.15, 338.15, "K"},
    {gross_method, gas_limit::den, &gas_input::den, 0.55, 0.90, "relative density",
     gross::air_density(gross::metering_t, gross::metering_p)},
    {gross_method, gas_limit::co2, &gas_input::xy, 0, 0.30, "fraction"},
    {gross_method, gas_limit::n2, &gas_input::xa, 0, 0.20, "fraction"},
    {gross_method, gas_limit::hs, nullptr, 20, 48, "MJ/m3"},
    {gross_method, gas_limit::methane, nullptr, 15.7, inf, "g/mol"},
}};

// NX19 mod's five rows first, then the gross method's seven.
limit_rows limits_of(gas_method method) {
  return method == nx19 ? limit_rows{limits_table.data(), 5}
                        : limit_rows{limits_table.data() + 5, limits_table.size() - 5};
}

constinit const limit_rows method_limits = {limits_table.data(), 5};

bool within_limit(const method_limit& m, double v) {
  return m.lower_open ? v > m.lower && v <= m.upper : within(v, m.lower, m.upper);
}

const method_limit* find_limit(gas_method method, gas_limit limit) {
  for (const method_limit& m : limits_of(method)) {
    if (m.limit == limit) return &m;
  }
  return nullptr;
}

gas_limit first_failed_limit(const gas_input& in) {
  // Tested in this order; the first failure rejects.
  for (const method_limit& m : method_limits) {
    if (!within(in.*m.value, m.lower, m.upper)) return m.limit;
  }
  return gas_limit::none;
}

gas_limit first_failed_limit(const gas_input& in, gas_method method) {
  if (method == nx19) return first_failed_limit(in);
  for (const method_limit& m : limits_of(method)) {
    if (m.value && !within_limit(m, in.*m.value / m.per)) return m.limit;
  }
  return gas_limit::none;
}

bool in_method_range(const gas_input& in) { return first_failed_limit(in) == gas_limit::none; }

namespace {

bool in_fractions(const method_limit& m) { return std::strcmp(m.unit_text, "fraction") == 0; }

// `v` in at most six significant digits, as printf's %g in the C locale.
void append_bound(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

// A bound as the user gives the input: the fractions in percent, G as den.
double shown(const method_limit& m, double bound) {
  return in_fractions(m) ? bound * 100 : bound * m.per;
}

}  // namespace

std::string limit_bounds_text(gas_method method, gas_limit limit) {
  const method_limit* m = find_limit(method, limit);
  std::string text;
  if (!m) return text;
  if (m->upper == inf) {
    text = "at least ";
    append_bound(text, shown(*m, m->lower));
    return text;
  }
  if (m->lower_open) text = "over ";
  append_bound(text, shown(*m, m->lower));
  text += " to ";
  append_bound(text, shown(*m, m->upper));
  return text;
}

const char* limit_unit_text(gas_method method, gas_limit limit) {
  const method_limit* m = find_limit(method, limit);
  if (!m) return "";
  if (in_fractions(*m)) return "mole percent";
  return m->value == &gas_input::den ? "kg/m3" : m->unit_text;
}

std::string limit_bounds_text(gas_limit limit) { return limit_bounds_text(nx19, limit); }

const char* limit_unit_text(gas_limit limit) { return limit_unit_text(nx19, limit); }

const char* limit_name(gas_limit limit) {
  switch (limit) {
    case gas_limit::none:
      return "";
    case gas_limit::den:
      return "den";
    case gas_limit::n2:
      return "n2";
    case gas_limit::co2:
      return "co2";
    case gas_limit::t:
      return "t";
    case gas_limit::p:
      return "p";
    case gas_limit::hs:
      return "hs";
    case gas_limit::methane:
      return "methane";
    case gas_limit::characterisation:
      return "characterisation";
    case gas_limit::solution:
      return "solution";
  }
  return "";
}

std::string limit_reason(gas_method method, const gas_input& in, gas_limit limit) {
  if (method != gross_method) return {};
  std::string analysis = "den ";
  append_bound(analysis, in.den);
  analysis += " kg/m3 with ";
  append_bound(analysis, in.xy * 100);
  analysis += " % CO2 and ";
  append_bound(analysis, in.xa * 100);
  analysis += " % N2";
  const auto bounds = [&] {
    return limit_bounds_text(method, limit) + " " + limit_unit_text(method, limit);
  };
  switch (limit) {
    case gas_limit::hs: {
      std::string text = analysis + " gives a calorific value of ";
      append_bound(text, analyse_gross(in).hs);
      return text + " MJ/m3, outside " + bounds();
    }
    case gas_limit::methane:
      return analysis + " is lighter than methane with them";
    case gas_limit::characterisation: {
      // Where the hydrocarbon's coefficients stop existing, it is mostly far
      // lighter than methane: the analysis is impossible.
      const gross::reference& ref = gross::metering();
      const gross::characterisation c =
          gross::characterise(in.den / ref.rho_air, gross::mixture_of(in.xa, in.xy), ref);
      const method_limit* methane = find_limit(gross_method, gas_limit::methane);
      return analysis + " gives no equivalent hydrocarbon: its characterisation does not settle" +
             (within_limit(*methane, c.m_ch) ? "" : "; with them it is lighter than methane");
    }
    case gas_limit::solution: {
      if (analyse_gross(in).limit == gas_limit::solution)
        return analysis + ": no density solves the virial equation at 293.15 K and 101.325 kPa";
      std::string text = analysis + ": no density solves the virial equation at p ";
      append_bound(text, in.p);
      text += " MPa and t ";
      append_bound(text, in.t);
      return text + " K";
    }
    default:
      return {};
  }
}

}  // namespace gascalc
