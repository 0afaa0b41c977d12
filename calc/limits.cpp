// Applicability limits of the method.
#include <gascalc/gas.h>
#include <gascalc/inputs.h>

#include <charconv>
#include <cstring>

namespace gascalc {

namespace {
// Inside [lower, upper]. Written as two "not outside" tests would let a NaN
// through; a missing value is not inside any limit.
bool within(double v, double lower, double upper) { return v >= lower && v <= upper; }
}  // namespace

gas_input to_fractions(const gas_record& rec) {
  return {rec.p, rec.t, rec.den, rec.co2 / 100, rec.n2 / 100};
}

const std::array<method_limit, 5> method_limits = {{
    {gas_limit::den, &gas_input::den, 0.66, 1.05, "kg/m3"},  // standard density
    {gas_limit::n2, &gas_input::xa, 0, 0.15, "fraction"},    // nitrogen
    {gas_limit::co2, &gas_input::xy, 0, 0.15, "fraction"},   // carbon dioxide
    {gas_limit::t, &gas_input::t, 250, 340, "K"},            // temperature
    {gas_limit::p, &gas_input::p, 0.1, 12, "MPa"},           // absolute pressure
}};

gas_limit first_failed_limit(const gas_input& in) {
  // Tested in this order; the first failure rejects.
  for (const method_limit& m : method_limits) {
    if (!within(in.*m.value, m.lower, m.upper)) return m.limit;
  }
  return gas_limit::none;
}

bool in_method_range(const gas_input& in) { return first_failed_limit(in) == gas_limit::none; }

namespace {

const method_limit& limit_of(gas_limit limit) {
  for (const method_limit& m : method_limits) {
    if (m.limit == limit) return m;
  }
  return method_limits[0];
}

bool in_fractions(const method_limit& m) { return std::strcmp(m.unit_text, "fraction") == 0; }

// `v` in at most six significant digits, as printf's %g in the C locale.
void append_bound(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

}  // namespace

std::string limit_bounds_text(gas_limit limit) {
  const method_limit& m = limit_of(limit);
  const double scale = in_fractions(m) ? 100 : 1;
  std::string text;
  append_bound(text, m.lower * scale);
  text += " to ";
  append_bound(text, m.upper * scale);
  return text;
}

const char* limit_unit_text(gas_limit limit) {
  const method_limit& m = limit_of(limit);
  return in_fractions(m) ? "mole percent" : m.unit_text;
}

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
  }
  return "";
}

}  // namespace gascalc
