// The gas property calculation: plain data in, plain data out, no I/O.
//
// Every function here is pure arithmetic over IEEE doubles. None allocates,
// none fails: a zero divisor or a negative base under a fractional power gives
// an infinity or NaN, which flows on into the results.
#pragma once

namespace gascalc {

// One record as the user types it: the gas contents in mole percent.
struct gas_record {
  double p;    // absolute pressure at working conditions, MPa
  double t;    // temperature at working conditions, K
  double den;  // density at standard conditions (293.15 K, 0.101325 MPa), kg/m3
  double co2;  // carbon dioxide content, mole percent
  double n2;   // nitrogen content, mole percent
};

// The five input quantities as every formula takes them, the gas contents as
// fractions. `xy` and `xa` are the correlation's own names: xy the carbon
// dioxide fraction (co2 / 100), xa the nitrogen fraction (n2 / 100).
struct gas_input {
  double p;    // absolute pressure at working conditions, MPa
  double t;    // temperature at working conditions, K
  double den;  // density at standard conditions (293.15 K, 0.101325 MPa), kg/m3
  double xy;   // carbon dioxide content
  double xa;   // nitrogen content
};

// Intermediates of the modified NX19 correlation and its result `z`.
struct z_terms {
  double pk;   // pseudo-critical pressure, MPa
  double tk;   // pseudo-critical temperature, K
  double pa;   // reduced pressure term
  double ta;   // reduced temperature term
  double r1;   // first temperature function
  double r0;   // second temperature function
  double dta;  // temperature offset ta - 1.09
  double f;    // correction term, chosen by region
  double b0;   // coefficients of the cubic
  double b1;
  double b2;  // cube-root term
  double z;   // compressibility factor at working conditions
};

// The record with its gas contents divided by 100 (a division, not a
// multiplication by 0.01, so that 15 percent is exactly 0.15).
gas_input to_fractions(const gas_record& rec);

// The limits of the method, in the order they are checked.
enum class gas_limit { none, den, n2, co2, t, p };

// The first limit that the converted input fails, or gas_limit::none. Every
// bound is inclusive; a NaN fails the limit of its quantity.
gas_limit first_failed_limit(const gas_input& in);

// True when the converted input lies inside the limits of the method.
bool in_method_range(const gas_input& in);

// The short name of a limit: "den", "n2", "co2", "t", "p", or "" for none.
// A static string; never null.
const char* limit_name(gas_limit limit);

// Compressibility factor at working conditions with all its intermediates.
z_terms compute_z(const gas_input& in);

// Compressibility factor at standard conditions.
double compute_zc(const gas_input& in);

// Density at working conditions, kg/m3, from the ratio k = z / zc.
double compute_r(const gas_input& in, double k);

// Dynamic viscosity, Pa*s: corrected for pressure when p >= 0.5 MPa, the
// low-pressure value otherwise. Infinite where t equals tk; a quiet NaN where
// the correction makes it zero or negative (t just below tk), since no
// viscosity is.
double compute_viscosity(const gas_input& in, const z_terms& zt);

// Adiabatic index.
double compute_w(const gas_input& in);

// Volume at standard conditions (293.15 K, 0.101325 MPa, those of zc), m3,
// from the volume `v` at working conditions, m3, the absolute pressure `p`,
// MPa, the temperature `t`, K, and the ratio `k` = z / zc of that record:
// v * p / 0.101325 * 293.15 / t / k, evaluated left to right. Pure.
double compute_vc(double v, double p, double t, double k);

// The six results of the report, in its order.
struct gas_results {
  double z;   // compressibility factor at working conditions
  double zc;  // compressibility factor at standard conditions
  double k;   // ratio z / zc
  double r;   // density at working conditions, kg/m3
  double u;   // dynamic viscosity, Pa*s
  double w;   // adiabatic index
};

// One record judged and, inside the limits, computed.
struct gas_evaluation {
  gas_limit limit;      // the first limit that failed; none when inside them
  gas_results results;  // bit for bit the report's values; all NaN when outside
};

// The whole calculation of one record as typed: percent to fractions, the
// limits in their order, then the six results exactly as the report computes
// them. Pure; allocates nothing, cannot fail. Safe to call from any thread.
gas_evaluation evaluate(const gas_record& rec);

// The same from the converted input (the gas contents as fractions), for
// callers that convert units first (see <gascalc/units.h>). Pure; allocates
// nothing, cannot fail.
gas_evaluation evaluate_input(const gas_input& in);

}  // namespace gascalc
