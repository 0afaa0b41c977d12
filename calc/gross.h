// Pieces of the gross method (AGA 8 gross method 2 / SGERG-88), for
// the evaluation and its tests. The reference conditions are a parameter, so
// that the method can be run at the published check value's 0 °C as well as
// at the metering conditions 293.15 K, 101.325 kPa of den and zc.
//
// Pressures in kPa, temperatures in K, densities in mol/dm3, B in dm3/mol, C
// in dm6/mol2, heating values in kJ/mol.
#pragma once

#include <utility>

namespace gascalc::gross {

constexpr double r_gas = 8.31451;  // J/(mol K)
constexpr double m_n2 = 28.0135;   // g/mol
constexpr double m_co2 = 44.01;
constexpr double m_air = 28.9625;  // dry air
constexpr double metering_t = 293.15;
constexpr double metering_p = 101.325;

// Air's second virial coefficient, its compressibility and its density
// (kg/m3) at the reference conditions. Constant expressions of + - * /
// only, so a constant one is the same double as one computed at run time.
constexpr double air_b(double t) { return -0.12527 + 5.91e-4 * t - 6.62e-7 * (t * t); }
constexpr double air_z(double td, double pd) { return 1 + air_b(td) * pd / (r_gas * td); }
constexpr double air_density(double td, double pd) {
  return pd * m_air / (air_z(td, pd) * r_gas * td);
}

// The gas as three components: the equivalent hydrocarbon (1), N2 (2), CO2 (3).
struct mixture {
  double x_ch, x_n2, x_co2;
};

// x_ch = 1 - x_n2 - x_co2, from the fractions of N2 and CO2.
mixture mixture_of(double x_n2, double x_co2);

// Every term of B and C that depends on the temperature alone.
struct temperature_terms {
  double t;
  double b[3];  // B11 = b[0] + b[1]·H + b[2]·H², each quadratic in t
  double c[3];  // C111 likewise
  double b22, b23, b33;
  double c222, c223, c233, c333;
  double b12_factor;  // 0.72 + 1.875e-5·(320 - t)²
  double c_factor;    // 0.92 + 0.0013·(t - 270), of C112 and C122
};
temperature_terms at_temperature(double t);

// The mixture's B and C at the terms' temperature for a hydrocarbon of
// heating value h; NaN where a term is not computed (B11·B33 < 0 for B,
// C111 < 0 for C).
double virial_b(const temperature_terms& tt, double h, const mixture& x);
double virial_c(const temperature_terms& tt, double h, const mixture& x);

// Where the density solution at (t, p) starts: the ideal gas, D = P/(R·T),
// its ln v = ln(1/D), and ln P. It depends on the state alone, so the
// reference conditions' is made once.
struct density_start {
  double t, d, ln_v, ln_p;
};
density_start start_at(double t, double p);

// What depends on the reference conditions alone, made once for them.
struct reference {
  double td, pd;
  double z_air;
  double rho_air;              // kg/m3
  temperature_terms at_td;     // for the characterisation and zc
  temperature_terms at_0_c;    // at 273.15 K, for the calorific value
  density_start at_reference;  // of zc's density solution
};
reference make_reference(double td, double pd);

// The metering conditions 293.15 K, 101.325 kPa; made at the first call.
const reference& metering();

// The equivalent hydrocarbon from the relative density g: iterated from
// Z = 1 until a pass changes Z by less than 1e-13, at most 50 passes.
struct characterisation {
  bool converged;  // false: more than 50 passes, or B not computed
  double h;        // the last pass's heating value, kJ/mol
  double m_ch;     // its molar mass, g/mol
  double b;        // B(td; h) of the last pass
  double z;        // Z of the last pass, 1 + B·pd / (R·td)
  int passes;
};
characterisation characterise(double g, const mixture& x, const reference& ref);

// The calorific value at 0 °C metering and 25 °C combustion, MJ/m3, of a
// hydrocarbon of heating value h; NaN where B at 0 °C is not computed.
double calorific_value(double h, const mixture& x, const reference& ref);

// The density that solves P = D·R·T·(1 + B·D + C·D²), continued from the
// ideal gas by Newton steps on ln v: at most 50 steps, until one is below
// 1e-10, ln v within (-7, 100); not solved where the root it settles on lies
// beyond a maximum of the isotherm (P(D) not rising all the way to it).
struct density_solution {
  bool solved;
  double d;  // mol/dm3
  double z;  // 1 + B·D + C·D²
  int steps;
};
density_solution solve_density(double b, double c, const density_start& start);
inline density_solution solve_density(double b, double c, double t, double p) {
  return solve_density(b, c, start_at(t, p));
}

// Two solutions at once, each by the same rules and with the same bits as
// alone: their steps alternate, so that the processor works on one while the
// other waits for its log and exp.
std::pair<density_solution, density_solution> solve_densities(double b1, double c1,
                                                              const density_start& start1,
                                                              double b2, double c2,
                                                              const density_start& start2);

}  // namespace gascalc::gross
