// One record from input to results, for callers that take many at a time.
#include <limits>

#include "gas.h"

namespace gascalc {

gas_evaluation evaluate(const gas_record& rec) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const gas_input in = to_fractions(rec);
  const gas_limit failed = first_failed_limit(in);
  if (failed != gas_limit::none) return {failed, {nan, nan, nan, nan, nan, nan}};

  // The report's sequence, value for value.
  const z_terms zt = compute_z(in);
  const double zc = compute_zc(in);
  const double r = zt.z / zc;
  return {gas_limit::none,
          {zt.z, zc, r, compute_denr(in, r), compute_viscosity(in, zt), compute_w(in)}};
}

}  // namespace gascalc
