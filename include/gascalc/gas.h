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

// The method that computes z and zc: the modified NX19 correlation (the
// default everywhere), or the gross virial method, AGA 8 gross method 2
// / SGERG-88, which characterises the gas from den, co2 and n2. Their names
// and the parser of a name are in <gascalc/inputs.h>.
enum class gas_method { nx19, gross };

// Why a record was not computed. The inputs' limits: den, n2, co2, t, p (NX19
// mod checks them in that order, the gross method p, t, den as the relative
// density, co2, n2). Then the gross method's own refusals, found from the
// analysis: hs, the calorific value outside its range; methane, an equivalent
// hydrocarbon lighter than methane (den too low for its co2 and n2);
// characterisation, the hydrocarbon not found (its iteration does not settle,
// or its virial coefficients do not exist); solution, no density solves the
// virial equation at the state (or at the reference conditions, for zc).
enum class gas_limit { none, den, n2, co2, t, p, hs, methane, characterisation, solution };
constexpr int gas_limit_count = 10;

// The first NX19 mod limit that the converted input fails, or
// gas_limit::none. Every bound is inclusive; a NaN fails the limit of its
// quantity.
gas_limit first_failed_limit(const gas_input& in);

// The first of `method`'s limits on the inputs that `in` fails, in its order,
// or none (the gross method's p excludes 0). The gross method's refusals
// found from the analysis (hs, methane, characterisation, solution) are
// evaluate's.
gas_limit first_failed_limit(const gas_input& in, gas_method method);

// True when the converted input lies inside the limits of NX19 mod.
bool in_method_range(const gas_input& in);

// The short name of a limit: "den", "n2", "co2", "t", "p", "hs", "methane",
// "characterisation", "solution", or "" for none. A static string; never
// null.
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

// The whole calculation of one record as typed by NX19 mod: percent to
// fractions, the limits in their order, then the six results exactly as the
// report computes them. Pure; allocates nothing, cannot fail. Safe to call
// from any thread.
gas_evaluation evaluate(const gas_record& rec);

// The same by `method`: evaluate(rec, gas_method::nx19) is evaluate(rec) bit
// for bit. Pure; allocates nothing, cannot fail.
gas_evaluation evaluate(const gas_record& rec, gas_method method);

// The same from the converted input (the gas contents as fractions), for
// callers that convert units first (see <gascalc/units.h>). Pure; allocates
// nothing, cannot fail.
gas_evaluation evaluate_input(const gas_input& in);
gas_evaluation evaluate_input(const gas_input& in, gas_method method);

// What the gross method finds from a gas's analysis alone (den, co2, n2):
// the equivalent hydrocarbon, the checks on it, and zc. A table whose
// analysis is constant needs it once, not for every row.
struct gross_analysis {
  double den, xy, xa;  // the analysis it was made for, as in gas_input
  gas_limit limit;     // none, or hs, methane, characterisation or solution (no zc)
  double g;            // relative density, den / air's density at 293.15 K, 101.325 kPa
  double h;            // the equivalent hydrocarbon's molar gross heating value, kJ/mol
  double m_ch;         // its molar mass, g/mol
  double hs;           // the calorific value at 0 °C metering, 25 °C combustion, MJ/m3
  double zc;           // compressibility at 293.15 K, 101.325 kPa
};

// The analysis of in.den, in.xy and in.xa (in.p and in.t are not read), for
// an input inside the gross method's limits on den, co2 and n2; NaN where a
// step failed, with limit saying which. Pure; allocates nothing.
gross_analysis analyse_gross(const gas_input& in);

// evaluate_input(in, gas_method::gross) bit for bit, with the analysis made
// beforehand; where `a` was made for another analysis than in's (its den, xy
// and xa not the same bits), one is made for in here, so the result never
// comes from another gas. Pure; allocates nothing.
gas_evaluation evaluate_gross(const gas_input& in, const gross_analysis& a);

// One worker's evaluation by one method, keeping the gross method's last
// analysis: records of the same den, co2 and n2 after one another (an
// archive's constant analysis) are characterised once. Each result is
// evaluate_input(in, method) bit for bit. Not to be shared between threads:
// give each worker its own (it is small and allocates nothing).
class gas_evaluator {
 public:
  explicit gas_evaluator(gas_method method = gas_method::nx19) : method_(method) {}
  gas_method method() const { return method_; }
  gas_evaluation evaluate(const gas_input& in);

 private:
  gas_method method_;
  bool analysed_ = false;
  gross_analysis last_{};
};

}  // namespace gascalc
