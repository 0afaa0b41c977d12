// Internals of the compressibility correlation, shared with the gross method
// and the tests only.
#pragma once

#include <gascalc/gas.h>

namespace gascalc {

// Region of the correction term for the pair (pa, dta): 1, 2 or 3, or 0 when
// none applies (the correction is then 0).
int correction_region(double pa, double dta);

// The pseudo-critical pressure, MPa, and temperature, K, of the correlation:
// compute_z's pk and tk, which the viscosity's pressure correction reads
// whichever method computes z.
struct critical_point {
  double pk, tk;
};
critical_point pseudo_critical(const gas_input& in);

// compute_viscosity(in, zt) from zt's pk and tk alone.
double viscosity(const gas_input& in, double pk, double tk);

}  // namespace gascalc
