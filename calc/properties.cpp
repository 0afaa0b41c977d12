// Properties derived from the compressibility factor, in report order.
// Powers are pow calls and formulas keep their written grouping, as in the
// correlation itself.
#include <gascalc/gas.h>
#include <math.h>

#include <limits>

#include "correction.h"

namespace gascalc {

double compute_zc(const gas_input& in) {
  const double den = in.den, xy = in.xy, xa = in.xa;
  return 1 - pow(0.0741 * den - 0.006 - 0.063 * xa - 0.0575 * xy, 2.0);
}

double compute_r(const gas_input& in, double k) {
  const double p = in.p, t = in.t, den = in.den;
  return den * p * 293.15 / (0.101325 * t * k);
}

double viscosity(const gas_input& in, double pk, double tk) {
  const double p = in.p, t = in.t, den = in.den, xy = in.xy, xa = in.xa;
  const double ut = 3.24e-06 * (pow(t, 0.5) + 1.37 - 9.09 * pow(den, 0.125)) /
                    (pow(den, 0.5) + 2.08 - 1.5 * (xa + xy));
  if (p >= 0.5) {
    // Pressure correction; infinite when t equals tk exactly.
    const double pp = p / pk;
    const double tp = t / tk;
    const double cm = 1 + pow(pp, 2.0) / (30 * (tp - 1));
    const double u = ut * cm;
    // Just below tk the correction falls through zero and gives a viscosity
    // of zero or less, which does not exist.
    if (u <= 0) return std::numeric_limits<double>::quiet_NaN();
    return u;
  }
  return ut;
}

double compute_viscosity(const gas_input& in, const z_terms& zt) {
  return viscosity(in, zt.pk, zt.tk);
}

double compute_w(const gas_input& in) {
  const double p = in.p, t = in.t, den = in.den, xa = in.xa;
  return 1.556 * (1 + 0.074 * xa) - 0.00039 * t * (1 - 0.68 * xa) - 0.208 * den +
         pow(p / t, 1.43) * (384 * (1 - xa) * pow(p / t, 0.8) + 26.4 * xa);
}

}  // namespace gascalc
