// The gross virial method: compressibility from den, co2 and n2 by the
// three-component virial equation of AGA 8 gross method 2 / SGERG-88.
//
// Each formula once, in the method's order; doubles in the written order, a
// square a product x*x, a cube root pow(x, 1.0/3.0), sqrt, log and exp the C
// library's.
#include "gross.h"

#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <math.h>

#include <bit>
#include <limits>
#include <utility>

#include "correction.h"
#include "limits.h"

namespace gascalc {
namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}  // namespace
}  // namespace gascalc

namespace gascalc::gross {

namespace {

// a0 + a1·t + a2·t², with t² = t·t given.
double quadratic(const double a[3], double t, double t2) { return a[0] + a[1] * t + a[2] * t2; }

// The pure and cross coefficients of N2 and CO2, a0 + a1·T + a2·T²: AGA 8
// AGA 8 gross method / SGERG-88 (GERG TM5), in dm3/mol and dm6/mol2.
constexpr double b22_a[3] = {-0.1446, 0.00074091, -0.00000091195};
constexpr double b23_a[3] = {-0.339693, 0.00161176, -0.00000204429};
constexpr double b33_a[3] = {-0.86834, 0.0040376, -0.0000051657};
constexpr double c222_a[3] = {0.0078498, -0.000039895, 0.000000061187};
constexpr double c223_a[3] = {0.00552066, -0.0000168609, 0.0000000157169};
constexpr double c233_a[3] = {0.00358783, 0.00000806674, -0.0000000325798};
constexpr double c333_a[3] = {0.0020513, 0.000034888, -0.000000083703};

// The equivalent hydrocarbon's B11 and C111, quadratic in H with each
// H-coefficient quadratic in T: row i holds bi0, bi1, bi2 (and ci0, ci1,
// ci2). Same sources.
constexpr double b_h[3][3] = {{-0.425468, 0.002865, -0.00000462073},
                              {0.000877118, -0.00000556281, 0.0000000088151},
                              {-0.000000824747, 0.00000000431436, -6.08319e-12}};
constexpr double c_h[3][3] = {{-0.302488, 0.00195861, -0.00000316302},
                              {0.000646422, -0.00000422876, 0.00000000688157},
                              {-0.000000332805, 0.0000000022316, -3.67713e-12}};

// The hydrocarbon's molar mass is g1 + g2·H (method 2).
constexpr double g1 = -2.709328;
constexpr double g2 = 0.021062199;

constexpr double one_third = 1.0 / 3.0;

}  // namespace

mixture mixture_of(double x_n2, double x_co2) { return {1 - x_n2 - x_co2, x_n2, x_co2}; }

temperature_terms at_temperature(double t) {
  const double t2 = t * t;
  temperature_terms tt{};
  tt.t = t;
  for (int i = 0; i < 3; ++i) {
    tt.b[i] = quadratic(b_h[i], t, t2);
    tt.c[i] = quadratic(c_h[i], t, t2);
  }
  tt.b22 = quadratic(b22_a, t, t2);
  tt.b23 = quadratic(b23_a, t, t2);
  tt.b33 = quadratic(b33_a, t, t2);
  tt.c222 = quadratic(c222_a, t, t2);
  tt.c223 = quadratic(c223_a, t, t2);
  tt.c233 = quadratic(c233_a, t, t2);
  tt.c333 = quadratic(c333_a, t, t2);
  tt.b12_factor = 0.72 + 1.875e-5 * ((320 - t) * (320 - t));
  tt.c_factor = 0.92 + 0.0013 * (t - 270);
  return tt;
}

double virial_b(const temperature_terms& tt, double h, const mixture& x) {
  const double b11 = tt.b[0] + tt.b[1] * h + tt.b[2] * (h * h);
  const double b12 = tt.b12_factor * (b11 + tt.b22) / 2;
  if (b11 * tt.b33 < 0) return nan;
  const double b13 = -0.865 * sqrt(b11 * tt.b33);
  const double x1 = x.x_ch, x2 = x.x_n2, x3 = x.x_co2;
  return b11 * x1 * x1 + 2 * b12 * x1 * x2 + 2 * b13 * x1 * x3 + tt.b22 * x2 * x2 +
         2 * tt.b23 * x2 * x3 + tt.b33 * x3 * x3;
}

double virial_c(const temperature_terms& tt, double h, const mixture& x) {
  const double c111 = tt.c[0] + tt.c[1] * h + tt.c[2] * (h * h);
  if (c111 < 0) return nan;
  const double c222 = tt.c222, c333 = tt.c333;
  const double c112 = tt.c_factor * pow(c111 * c111 * c222, one_third);
  const double c122 = tt.c_factor * pow(c222 * c222 * c111, one_third);
  const double c113 = 0.92 * pow(c111 * c111 * c333, one_third);
  const double c133 = 0.92 * pow(c333 * c333 * c111, one_third);
  const double c123 = 1.1 * pow(c111 * c222 * c333, one_third);
  const double x1 = x.x_ch, x2 = x.x_n2, x3 = x.x_co2;
  return c111 * x1 * x1 * x1 + 3 * c112 * x1 * x1 * x2 + 3 * c113 * x1 * x1 * x3 +
         3 * c122 * x1 * x2 * x2 + 6 * c123 * x1 * x2 * x3 + 3 * c133 * x1 * x3 * x3 +
         c222 * x2 * x2 * x2 + 3 * tt.c223 * x2 * x2 * x3 + 3 * tt.c233 * x2 * x3 * x3 +
         c333 * x3 * x3 * x3;
}

reference make_reference(double td, double pd) {
  return {td,
          pd,
          air_z(td, pd),
          air_density(td, pd),
          at_temperature(td),
          at_temperature(273.15),
          start_at(td, pd)};
}

const reference& metering() {
  static const reference ref = make_reference(metering_t, metering_p);
  return ref;
}

characterisation characterise(double g, const mixture& x, const reference& ref) {
  characterisation c{false, nan, nan, nan, 1, 0};
  while (c.passes < 50) {
    ++c.passes;
    const double m = g * c.z * m_air / ref.z_air;
    c.m_ch = (m - x.x_n2 * m_n2 - x.x_co2 * m_co2) / x.x_ch;
    c.h = (c.m_ch - g1) / g2;
    c.b = virial_b(ref.at_td, c.h, x);
    if (isnan(c.b)) return c;
    const double z = 1 + c.b * ref.pd / (r_gas * ref.td);
    const bool settled = fabs(z - c.z) < 1e-13;
    c.z = z;
    if (settled) {
      c.converged = true;
      return c;
    }
  }
  return c;
}

double calorific_value(double h, const mixture& x, const reference& ref) {
  const double z0 = 1 + virial_b(ref.at_0_c, h, x) * ref.pd / (r_gas * 273.15);
  return h * x.x_ch * ref.pd / (z0 * r_gas * 273.15);
}

namespace {

// The root continues from the ideal gas when P(D) rises all the way from
// D = 0 to it: dP/dD, a quadratic in D, positive over [0, D]. Newton's steps
// can cross a maximum of the isotherm and settle on a root beyond it, on a
// branch of a liquid the equation does not describe: that is no solution.
bool continues_from_ideal_gas(double b, double c, double d) {
  if (!(1 + 2 * b * d + 3 * c * (d * d) > 0)) return false;
  if (c <= 0) return true;  // concave: its least value over [0, D] is at an end
  const double vertex = -b / (3 * c);
  return vertex <= 0 || vertex >= d || 1 + 2 * b * vertex + 3 * c * (vertex * vertex) > 0;
}

}  // namespace

density_start start_at(double t, double p) {
  const double d = p / (r_gas * t);
  return {t, d, log(1 / d), log(p)};
}

namespace {

// One density solution under way, step by step.
class newton {
 public:
  newton(double b, double c, const density_start& start)
      : b_(b),
        c_(c),
        rt_(r_gas * start.t),
        t_(start.t),
        ln_p_(start.ln_p),
        ln_v_(start.ln_v),
        s_{false, start.d, nan, 0} {}
  bool running() const { return running_; }
  const density_solution& result() const { return s_; }

  void step() {
    ++s_.steps;
    const double b = b_, c = c_, d = s_.d;
    const double p_d = d * r_gas * t_ * (1 + b * d + c * (d * d));
    const double dp_dd = rt_ * (1 + 2 * b * d + 3 * c * (d * d));
    // Where the isotherm falls or P(D) is not positive, Newton's step would
    // leave the branch of the ideal gas: ln v goes up by 0.1 instead.
    const double step = dp_dd <= 0 || p_d <= 0 ? -0.1 : (log(p_d) - ln_p_) * p_d / (-d * dp_dd);
    ln_v_ -= step;
    if (!(ln_v_ > -7 && ln_v_ < 100)) {
      running_ = false;
      return;
    }
    s_.d = 1 / exp(ln_v_);
    if (fabs(step) < 1e-10) {
      running_ = false;
      s_.solved = continues_from_ideal_gas(b, c, s_.d);
      if (s_.solved) s_.z = 1 + b * s_.d + c * (s_.d * s_.d);
    } else if (s_.steps == 50) {
      running_ = false;
    }
  }

 private:
  double b_, c_, rt_, t_, ln_p_, ln_v_;
  density_solution s_;
  bool running_ = true;
};

}  // namespace

density_solution solve_density(double b, double c, const density_start& start) {
  newton n(b, c, start);
  while (n.running()) n.step();
  return n.result();
}

std::pair<density_solution, density_solution> solve_densities(double b1, double c1,
                                                              const density_start& start1,
                                                              double b2, double c2,
                                                              const density_start& start2) {
  newton n1(b1, c1, start1), n2(b2, c2, start2);
  while (n1.running() || n2.running()) {
    if (n1.running()) n1.step();
    if (n2.running()) n2.step();
  }
  return {n1.result(), n2.result()};
}

}  // namespace gascalc::gross

namespace gascalc {

namespace {

gas_evaluation refused(gas_limit limit) { return {limit, {nan, nan, nan, nan, nan, nan}}; }

bool same_analysis(const gross_analysis& a, const gas_input& in) {
  return std::bit_cast<unsigned long long>(a.den) == std::bit_cast<unsigned long long>(in.den) &&
         std::bit_cast<unsigned long long>(a.xy) == std::bit_cast<unsigned long long>(in.xy) &&
         std::bit_cast<unsigned long long>(a.xa) == std::bit_cast<unsigned long long>(in.xa);
}

}  // namespace

namespace {

// The analysis up to its zc (left NaN), with the B and C at the reference
// temperature that zc's density solution takes.
struct analysis_terms {
  gross_analysis a;
  double b_td, c_td;
};

analysis_terms characterised(const gas_input& in) {
  using namespace gross;
  const reference& ref = metering();
  analysis_terms r{
      {in.den, in.xy, in.xa, gas_limit::none, in.den / ref.rho_air, nan, nan, nan, nan}, nan, nan};
  gross_analysis& a = r.a;
  const mixture x = mixture_of(in.xa, in.xy);
  const characterisation c = characterise(a.g, x, ref);
  if (!c.converged) {
    a.limit = gas_limit::characterisation;
    return r;
  }
  a.h = c.h;
  a.m_ch = c.m_ch;
  a.hs = calorific_value(c.h, x, ref);
  if (isnan(a.hs)) {
    a.limit = gas_limit::characterisation;
  } else if (!within_limit(*find_limit(gas_method::gross, gas_limit::hs), a.hs)) {
    a.limit = gas_limit::hs;
  } else if (!within_limit(*find_limit(gas_method::gross, gas_limit::methane), a.m_ch)) {
    a.limit = gas_limit::methane;
  } else {
    r.b_td = c.b;
    r.c_td = virial_c(ref.at_td, c.h, x);
  }
  return r;
}

// zc from its density solution, or the refusal.
void set_zc(gross_analysis& a, const gross::density_solution& s) {
  if (s.solved) {
    a.zc = s.z;
  } else {
    a.limit = gas_limit::solution;
  }
}

// B and C of the record's mixture at its t, for the analysis's hydrocarbon.
struct state_terms {
  double b, c;
  bool computed;
};

state_terms at_t(const gas_input& in, const gross_analysis& a) {
  using namespace gross;
  const temperature_terms tt = at_temperature(in.t);
  const mixture x = mixture_of(in.xa, in.xy);
  const double b = virial_b(tt, a.h, x), c = virial_c(tt, a.h, x);
  return {b, c, !isnan(b) && !isnan(c)};
}

// The six results from z and zc: k, r as NX19 mod has it, and its u and w.
gas_evaluation results(const gas_input& in, double z, double zc) {
  const double k = z / zc;
  const critical_point pc = pseudo_critical(in);
  return {gas_limit::none,
          {z, zc, k, compute_r(in, k), viscosity(in, pc.pk, pc.tk), compute_w(in)}};
}

// The record `in`, inside the input limits, with `a` its analysis: one virial
// evaluation at t and the density at the state.
gas_evaluation at_state(const gas_input& in, const gross_analysis& a) {
  using namespace gross;
  if (a.limit != gas_limit::none) return refused(a.limit);
  const state_terms st = at_t(in, a);
  if (!st.computed) return refused(gas_limit::solution);
  const density_solution s = solve_density(st.b, st.c, start_at(in.t, 1000 * in.p));
  if (!s.solved) return refused(gas_limit::solution);
  return results(in, s.z, a.zc);
}

// The record with an analysis made for it, which is left in `made`: zc's
// density solution and the state's side by side, each with its own bits.
gas_evaluation with_new_analysis(const gas_input& in, gross_analysis& made) {
  using namespace gross;
  analysis_terms r = characterised(in);
  gross_analysis& a = made = r.a;
  if (a.limit != gas_limit::none) return refused(a.limit);
  const state_terms st = at_t(in, a);
  if (!st.computed) {
    set_zc(a, solve_density(r.b_td, r.c_td, metering().at_reference));  // kept for the next
    return refused(gas_limit::solution);
  }
  const auto [zc, s] = solve_densities(r.b_td, r.c_td, metering().at_reference, st.b, st.c,
                                       start_at(in.t, 1000 * in.p));
  set_zc(a, zc);
  if (a.limit != gas_limit::none) return refused(a.limit);
  if (!s.solved) return refused(gas_limit::solution);
  return results(in, s.z, a.zc);
}

}  // namespace

gross_analysis analyse_gross(const gas_input& in) {
  analysis_terms r = characterised(in);
  if (r.a.limit == gas_limit::none)
    set_zc(r.a, gross::solve_density(r.b_td, r.c_td, gross::metering().at_reference));
  return r.a;
}

gas_evaluation evaluate_gross(const gas_input& in, const gross_analysis& a) {
  const gas_limit limit = first_failed_limit(in, gas_method::gross);
  if (limit != gas_limit::none) return refused(limit);
  if (same_analysis(a, in)) return at_state(in, a);
  gross_analysis made;
  return with_new_analysis(in, made);
}

gas_evaluation evaluate_input(const gas_input& in, gas_method method) {
  if (method == gas_method::nx19) return evaluate_input(in);
  const gas_limit limit = first_failed_limit(in, gas_method::gross);
  if (limit != gas_limit::none) return refused(limit);
  gross_analysis made;
  return with_new_analysis(in, made);
}

gas_evaluation evaluate(const gas_record& rec, gas_method method) {
  return evaluate_input(to_fractions(rec), method);
}

gas_evaluation gas_evaluator::evaluate(const gas_input& in) {
  if (method_ == gas_method::nx19) return evaluate_input(in);
  const gas_limit limit = first_failed_limit(in, gas_method::gross);
  if (limit != gas_limit::none) return refused(limit);
  if (analysed_ && same_analysis(last_, in)) return at_state(in, last_);
  analysed_ = true;
  return with_new_analysis(in, last_);
}

}  // namespace gascalc
