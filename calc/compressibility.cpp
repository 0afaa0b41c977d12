// Compressibility factor by the modified NX19 correlation.
//
// Every power is a call of the C library pow, squares included, and every
// formula keeps the grouping and order in which the correlation is written:
// the results must match other evaluations of it to the last bit.
#include <gascalc/gas.h>
#include <math.h>

#include "correction.h"

namespace gascalc {

namespace {

// Correction term f in the given region of (pa, dta). Outside all three f is
// 0: the correlation leaves it undefined there, and 0 keeps every printed
// value finite over the accepted input box, while 1 would make the
// denominator of z vanish.
double correction(int region, double pa, double dta) {
  switch (region) {
    case 1:
      return 0.00075 * pow(pa, 2.3) / exp(20 * dta) +
             0.0011 * pow(dta, 0.5) * pow(pa * (2.17 - pa + 1.4 * pow(dta, 0.5)), 2.0);
    case 2:
      return 0.00075 * pow(pa, 2.3) * (2 - exp(20 * dta)) +
             1.317 * pa * (1.69 - pow(pa, 2.0)) * pow(dta, 4.0);
    case 3:
      return 0.00075 * pow(pa, 2.3) * (2 - exp(20 * dta)) +
             0.455 * pa * (1.3 - pa) * (1.69 * pow(2.0, 1.25) - pow(pa, 2.0)) *
                 (dta * (0.03249 + 18.028 * pow(dta, 2.0)) +
                  pow(dta, 2.0) * (2.0167 + pow(dta, 2.0) * (42.844 + 200 * pow(dta, 2.0))));
  }
  return 0.0;
}

// The double nearest to one third, the exponent of the cube root.
constexpr double one_third = 0.3333333333333333;

}  // namespace

// Three tests one after the other, each of four comparisons: lower bounds
// inclusive, upper bounds exclusive. The regions do not overlap, so at most
// one of them assigns.
int correction_region(double pa, double dta) {
  int region = 0;
  if (0 <= pa && pa < 2 && 0 <= dta && dta < 0.3) region = 1;
  if (0 <= pa && pa < 1.3 && -0.25 <= dta && dta < 0) region = 2;
  if (1.3 <= pa && pa < 2 && -0.21 <= dta && dta < 0) region = 3;
  return region;
}

critical_point pseudo_critical(const gas_input& in) {
  const double den = in.den, xy = in.xy, xa = in.xa;
  return {2.9585 * (1.608 - 0.05994 * den + xy - 0.392 * xa),
          88.25 * (0.9915 + 1.759 * den - xy - 1.681 * xa)};
}

z_terms compute_z(const gas_input& in) {
  const double p = in.p, t = in.t;
  z_terms s{};
  const critical_point pc = pseudo_critical(in);
  s.pk = pc.pk;
  s.tk = pc.tk;
  s.pa = 0.6714 * p / s.pk + 0.0147;
  s.ta = 0.71892 * t / s.tk + 0.0007;
  const double ta = s.ta;
  s.r1 = pow(ta, 5.0) / (pow(ta, 2.0) * (6.60756 * ta - 4.42646) + 3.22706);
  s.r0 = ((1.77218 - 0.8879 * ta) * pow(ta, 2.0) + 0.305131) * s.r1 / pow(ta, 4.0);
  s.dta = ta - 1.09;
  s.f = correction(correction_region(s.pa, s.dta), s.pa, s.dta);
  s.b0 = (s.r1 - pow(s.r0, 2.0)) * s.r0 + 0.1 * s.r1 * s.pa * (s.f - 1);
  s.b1 = (s.r1 + s.r1) / 3 - pow(s.r0, 2.0);
  s.b2 = pow(s.b0 + pow(pow(s.b1, 3.0) + pow(s.b0, 2.0), 0.5), one_third);
  s.z = pow(1 + 0.00132 / pow(ta, 3.25), 2.0) * 0.1 * s.pa / (s.b1 / s.b2 - s.b2 + s.r0);
  return s;
}

}  // namespace gascalc
