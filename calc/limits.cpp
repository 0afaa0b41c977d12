// Applicability limits of the method.
#include <gascalc/gas.h>

namespace gascalc {

namespace {
// Inside [lower, upper]. Written as two "not outside" tests would let a NaN
// through; a missing value is not inside any limit.
bool within(double v, double lower, double upper) { return v >= lower && v <= upper; }
}  // namespace

gas_input to_fractions(const gas_record& rec) {
  return {rec.p, rec.t, rec.den, rec.co2 / 100, rec.n2 / 100};
}

gas_limit first_failed_limit(const gas_input& in) {
  // Tested in this order; the first failure rejects.
  if (!within(in.den, 0.66, 1.05)) return gas_limit::den;  // standard density, kg/m3
  if (!within(in.xa, 0, 0.15)) return gas_limit::n2;       // nitrogen fraction
  if (!within(in.xy, 0, 0.15)) return gas_limit::co2;      // carbon dioxide fraction
  if (!within(in.t, 250, 340)) return gas_limit::t;        // temperature, K
  if (!within(in.p, 0.1, 12)) return gas_limit::p;         // pressure, MPa
  return gas_limit::none;
}

bool in_method_range(const gas_input& in) { return first_failed_limit(in) == gas_limit::none; }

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
