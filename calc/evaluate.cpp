// One record from input to results, for callers that take many at a time.
#include <gascalc/gas.h>

#include <limits>

namespace gascalc {

gas_evaluation evaluate_input(const gas_input& in) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const gas_limit limit = first_failed_limit(in);
  if (limit != gas_limit::none) return {limit, {nan, nan, nan, nan, nan, nan}};

  // The report's sequence, value for value.
  const z_terms zt = compute_z(in);
  const double zc = compute_zc(in);
  const double k = zt.z / zc;
  return {gas_limit::none,
          {zt.z, zc, k, compute_r(in, k), compute_viscosity(in, zt), compute_w(in)}};
}

gas_evaluation evaluate(const gas_record& rec) { return evaluate_input(to_fractions(rec)); }

}  // namespace gascalc
