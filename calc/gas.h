// The gas property calculation: plain data in, plain data out, no I/O.
//
// Every function here is pure arithmetic over IEEE doubles. None allocates,
// none fails: a zero divisor or a negative base under a fractional power gives
// an infinity or NaN, which flows on into the results.
#pragma once

namespace gascalc {

// The five input quantities. After conversion `xy` and `xa` are fractions,
// not percent.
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

// True when the converted input lies inside the limits of the method; every
// bound is inclusive.
bool in_method_range(const gas_input& in);

// Compressibility factor at working conditions with all its intermediates.
z_terms compute_z(const gas_input& in);

// Compressibility factor at standard conditions.
double compute_zc(const gas_input& in);

// Density at working conditions, kg/m3, from the ratio r = z / zc.
double compute_denr(const gas_input& in, double r);

// Dynamic viscosity, Pa*s: corrected for pressure when p >= 0.5 MPa, the
// low-pressure value otherwise.
double compute_viscosity(const gas_input& in, const z_terms& zt);

// Adiabatic index.
double compute_w(const gas_input& in);

}  // namespace gascalc
