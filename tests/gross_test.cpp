// The gross method against its published check value and against states
// computed apart from the C++ (tests/gross_reference.py), its limits and
// refusals, and its evaluations with and without a kept analysis.
#include "calc/gross.h"

#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gtest/gtest.h>
#include <math.h>

#include <bit>
#include <string>
#include <vector>

#include "bits.h"

using namespace gascalc;
using gascalc_test::bits;

namespace {

constexpr gas_method gross_method = gas_method::gross;

double relative(double got, double want) { return fabs(got / want - 1); }

bool same_bits(const gas_results& a, const gas_results& b) {
  const double x[] = {a.z, a.zc, a.k, a.r, a.u, a.w}, y[] = {b.z, b.zc, b.k, b.r, b.u, b.w};
  for (int i = 0; i < 6; ++i) {
    if (std::bit_cast<unsigned long long>(x[i]) != std::bit_cast<unsigned long long>(y[i]))
      return false;
  }
  return true;
}

// AGA 8, gross method 2, at its reference conditions 0 °C and 101.325
// kPa: the fixed point of the characterisation gives these to 1e-12.
TEST(Gross, PublishedCheckValue) {
  using namespace gross;
  const reference ref = make_reference(273.15, 101.325);
  const mixture x = mixture_of(0.02, 0.06);
  const characterisation c = characterise(0.7112387718599272, x, ref);
  ASSERT_TRUE(c.converged);
  EXPECT_GE(c.passes, 5);
  EXPECT_LE(c.passes, 7);
  const double hv = c.h * x.x_ch / c.z / (r_gas * ref.td / ref.pd);
  EXPECT_LT(relative(hv, 42.15440903329388), 1e-12) << bits(hv);
  const temperature_terms tt = at_temperature(300);
  const density_solution s = solve_density(virial_b(tt, c.h, x), virial_c(tt, c.h, x), 300, 10000);
  ASSERT_TRUE(s.solved);
  EXPECT_LT(relative(s.d, 5.19783363635411), 1e-12) << bits(s.d);
}

// Air's density is the same double as a constant (the limits table's) and
// computed at run time (the evaluation's).
TEST(Gross, AirDensityAtMeteringConditions) {
  volatile double td = gross::metering_t, pd = gross::metering_p;
  const double run_time = gross::air_density(td, pd);
  EXPECT_EQ(gross::metering().rho_air, run_time);
  EXPECT_EQ(limits_of(gross_method)[2].per, run_time);
  EXPECT_NEAR(run_time, 1.20444, 1e-5);
}

// A record as typed, the limit it fails ("" when computed) and z, zc, k by
// tests/gross_reference.py: corner to corner of the limits, each corner
// analysis at the corners of p and t.
struct state_case {
  double p, t, den, co2, n2;
  const char* limit;
  double z, zc, k;
};

const state_case states[] = {
    {0.1, 250.15, 0.663, 0, 0, "", 0.9969327622665918, 0.9981734545819432, 0.9987570373569281},
    {12, 250.15, 0.663, 0, 0, "", 0.6629799342909963, 0.9981734545819432, 0.6641931131785775},
    {0.1, 338.15, 0.663, 0, 0, "", 0.9989513731156532, 0.9981734545819432, 1.0007793420373374},
    {12, 338.15, 0.663, 0, 0, "", 0.9087388420383634, 0.9981734545819432, 0.9104017321508144},
    {6, 293.15, 0.663, 0, 0, "", 0.8977271526194845, 0.9981734545819432, 0.8993698925759074},
    {0.1, 250.15, 0.663, 0, 20, "methane", 0, 0, 0},
    {12, 250.15, 0.663, 0, 20, "methane", 0, 0, 0},
    {0.1, 338.15, 0.663, 0, 20, "methane", 0, 0, 0},
    {12, 338.15, 0.663, 0, 20, "methane", 0, 0, 0},
    {6, 293.15, 0.663, 0, 20, "methane", 0, 0, 0},
    {0.1, 250.15, 0.663, 30, 0, "characterisation", 0, 0, 0},
    {12, 250.15, 0.663, 30, 0, "characterisation", 0, 0, 0},
    {0.1, 338.15, 0.663, 30, 0, "characterisation", 0, 0, 0},
    {12, 338.15, 0.663, 30, 0, "characterisation", 0, 0, 0},
    {6, 293.15, 0.663, 30, 0, "characterisation", 0, 0, 0},
    {0.1, 250.15, 0.663, 30, 20, "characterisation", 0, 0, 0},
    {12, 250.15, 0.663, 30, 20, "characterisation", 0, 0, 0},
    {0.1, 338.15, 0.663, 30, 20, "characterisation", 0, 0, 0},
    {12, 338.15, 0.663, 30, 20, "characterisation", 0, 0, 0},
    {6, 293.15, 0.663, 30, 20, "characterisation", 0, 0, 0},
    {0.1, 250.15, 1.083, 0, 0, "hs", 0, 0, 0},
    {12, 250.15, 1.083, 0, 0, "hs", 0, 0, 0},
    {0.1, 338.15, 1.083, 0, 0, "hs", 0, 0, 0},
    {12, 338.15, 1.083, 0, 0, "hs", 0, 0, 0},
    {6, 293.15, 1.083, 0, 0, "hs", 0, 0, 0},
    {0.1, 250.15, 1.083, 0, 20, "", 0.9934146975173257, 0.9960140926857887, 0.9973902024202754},
    {12, 250.15, 1.083, 0, 20, "solution", 0, 0, 0},
    {0.1, 338.15, 1.083, 0, 20, "", 0.9976062714993291, 0.9960140926857887, 1.0015985504876213},
    {12, 338.15, 1.083, 0, 20, "", 0.7473357026517501, 0.9960140926857887, 0.7503264342741696},
    {6, 293.15, 1.083, 0, 20, "", 0.7404397865087465, 0.9960140926857887, 0.7434029216515636},
    {0.1, 250.15, 1.083, 30, 0, "", 0.9949981609920527, 0.9969453769747965, 0.9980468177818804},
    {12, 250.15, 1.083, 30, 0, "", 0.388743625416463, 0.9969453769747965, 0.38993472901804804},
    {0.1, 338.15, 1.083, 30, 0, "", 0.9981629643278271, 0.9969453769747965, 1.0012213180191731},
    {12, 338.15, 1.083, 30, 0, "", 0.8121369824465613, 0.9969453769747965, 0.8146253558153495},
    {6, 293.15, 1.083, 30, 0, "", 0.8103303871153552, 0.9969453769747965, 0.81281322510796},
    {0.1, 250.15, 1.083, 30, 20, "hs", 0, 0, 0},
    {12, 250.15, 1.083, 30, 20, "hs", 0, 0, 0},
    {0.1, 338.15, 1.083, 30, 20, "hs", 0, 0, 0},
    {12, 338.15, 1.083, 30, 20, "hs", 0, 0, 0},
    {6, 293.15, 1.083, 30, 20, "hs", 0, 0, 0},
    {0.1, 250.15, 0.7, 1, 1, "", 0.9967240623491653, 0.9980385337816342, 0.998682945209051},
    {12, 250.15, 0.7, 1, 1, "", 0.6394315446060395, 0.9980385337816342, 0.640688232931439},
    {0.1, 338.15, 0.7, 1, 1, "", 0.9988666781475277, 0.9980385337816342, 1.000829771935514},
    {12, 338.15, 0.7, 1, 1, "", 0.9000462587086158, 0.9980385337816342, 0.9018151386382656},
    {6, 293.15, 0.7, 1, 1, "", 0.889324055876087, 0.9980385337816342, 0.8910718632339567},
    {0.1, 250.15, 0.87, 15, 10, "methane", 0, 0, 0},
    {12, 250.15, 0.87, 15, 10, "methane", 0, 0, 0},
    {0.1, 338.15, 0.87, 15, 10, "methane", 0, 0, 0},
    {12, 338.15, 0.87, 15, 10, "methane", 0, 0, 0},
    {6, 293.15, 0.87, 15, 10, "methane", 0, 0, 0},
    {0.1, 250.15, 0.75, 5, 3, "", 0.9967335375373241, 0.9980523173666579, 0.998678646593584},
    {12, 250.15, 0.75, 5, 3, "", 0.6349120051648285, 0.9980523173666579, 0.6361510254693179},
    {0.1, 338.15, 0.75, 5, 3, "", 0.9988746029696665, 0.9980523173666579, 1.0008238902797983},
    {12, 338.15, 0.75, 5, 3, "", 0.9007690863621126, 0.9980523173666579, 0.902526922374946},
    {6, 293.15, 0.75, 5, 3, "", 0.8900684598090302, 0.9980523173666579, 0.8918054137256641},
    {0.1, 250.15, 0.68, 0.5, 8, "methane", 0, 0, 0},
    {12, 250.15, 0.68, 0.5, 8, "methane", 0, 0, 0},
    {0.1, 338.15, 0.68, 0.5, 8, "methane", 0, 0, 0},
    {12, 338.15, 0.68, 0.5, 8, "methane", 0, 0, 0},
    {6, 293.15, 0.68, 0.5, 8, "methane", 0, 0, 0},
    {0.1, 250.15, 1.0, 2, 1, "hs", 0, 0, 0},
    {12, 250.15, 1.0, 2, 1, "hs", 0, 0, 0},
    {0.1, 338.15, 1.0, 2, 1, "hs", 0, 0, 0},
    {12, 338.15, 1.0, 2, 1, "hs", 0, 0, 0},
    {6, 293.15, 1.0, 2, 1, "hs", 0, 0, 0},
    {0.1, 250.15, 1.05, 20, 0, "", 0.9943765042072384, 0.9965357704188426, 0.9978332275913221},
    {12, 250.15, 1.05, 20, 0, "", 0.3736477134325935, 0.9965357704188426, 0.3749466145861979},
    {0.1, 338.15, 1.05, 20, 0, "", 0.997909501882099, 0.9965357704188426, 1.0013785069277334},
    {12, 338.15, 1.05, 20, 0, "", 0.7823051049186234, 0.9965357704188426, 0.7850246103958934},
    {6, 293.15, 1.05, 20, 0, "", 0.7802360612958594, 0.9965357704188426, 0.7829483742143318},
    {0.1, 250.15, 0.8, 25, 15, "characterisation", 0, 0, 0},
    {12, 250.15, 0.8, 25, 15, "characterisation", 0, 0, 0},
    {0.1, 338.15, 0.8, 25, 15, "characterisation", 0, 0, 0},
    {12, 338.15, 0.8, 25, 15, "characterisation", 0, 0, 0},
    {6, 293.15, 0.8, 25, 15, "characterisation", 0, 0, 0},
    {1e-06, 300, 0.7, 1, 1, "", 0.9999999821829221, 0.9980385337816342, 1.001965303277275},
    {0.101325, 293.15, 0.7, 1, 1, "", 0.9980385337816342, 0.9980385337816342, 1.0},
    {5, 300, 0.7, 1, 1, "", 0.9148342991784442, 0.9980385337816342, 0.9166322423564913},
    {10, 270, 0.7, 1, 1, "", 0.7601359040144029, 0.9980385337816342, 0.7616298151677546},
    {10, 270, 0.9, 3, 2, "", 0.5333015975546489, 0.9966968349067004, 0.5350690188602542},
    {8, 260, 1.0, 0.5, 0.5, "hs", 0, 0, 0},
    {12, 250.15, 0.9, 0, 0, "hs", 0, 0, 0},
    {5.6, 254, 1.05, 5, 10, "solution", 0, 0, 0},
    {5.3, 254, 1.05, 5, 10, "", 0.4499962620358365, 0.9960602919421226, 0.4517761280880215},
    {3, 320, 0.75, 29.9, 0.1, "characterisation", 0, 0, 0},
    {7, 280, 0.72, 0.2, 19.8, "methane", 0, 0, 0},
};

TEST(Gross, StatesComputedApart) {
  for (const state_case& c : states) {
    SCOPED_TRACE(::testing::Message()
                 << c.p << " " << c.t << " " << c.den << " " << c.co2 << " " << c.n2);
    const gas_evaluation e = evaluate({c.p, c.t, c.den, c.co2, c.n2}, gross_method);
    EXPECT_STREQ(limit_name(e.limit), c.limit);
    if (e.limit != gas_limit::none) {
      EXPECT_TRUE(isnan(e.results.z) && isnan(e.results.k) && isnan(e.results.u));
      continue;
    }
    EXPECT_LT(relative(e.results.z, c.z), 1e-12) << bits(e.results.z);
    EXPECT_LT(relative(e.results.zc, c.zc), 1e-12) << bits(e.results.zc);
    EXPECT_LT(relative(e.results.k, c.k), 1e-12) << bits(e.results.k);
  }
}

// z and zc are the method's; r follows from k as for NX19 mod, and u and w,
// which do not depend on z, are NX19 mod's own bits.
TEST(Gross, ResultsBesideNx19) {
  const gas_record recs[] = {
      {5, 300, 0.7, 1, 1},            // the documented record
      {0.3, 280, 0.75, 5, 3},         // below 0.5 MPa: the uncorrected viscosity
      {12, 270, 0.7, 2, 2},           // high pressure, cold
      {0.101325, 293.15, 0.7, 1, 1},  // the reference state: k is 1
  };
  for (const gas_record& rec : recs) {
    SCOPED_TRACE(::testing::Message() << rec.p << " " << rec.t << " " << rec.den);
    const gas_evaluation g = evaluate(rec, gross_method), n = evaluate(rec);
    ASSERT_EQ(g.limit, gas_limit::none);
    ASSERT_EQ(n.limit, gas_limit::none);
    EXPECT_EQ(bits(g.results.k), bits(g.results.z / g.results.zc));
    EXPECT_EQ(bits(g.results.r), bits(compute_r(to_fractions(rec), g.results.k)));
    EXPECT_EQ(bits(g.results.u), bits(n.results.u));
    EXPECT_EQ(bits(g.results.w), bits(n.results.w));
    EXPECT_LT(fabs(g.results.k / n.results.k - 1), 0.01);  // a lean gas: under 1 % apart
  }
  const gas_evaluation typical = evaluate({5, 300, 0.7, 1, 1}, gross_method);
  EXPECT_NEAR(typical.results.k, 0.91663, 5e-6);
  EXPECT_EQ(evaluate({0.101325, 293.15, 0.7, 1, 1}, gross_method).results.k, 1.0);
}

// Each refusal of the method's own, never an ideal gas: the results are NaN,
// and the reason says why in the record's terms.
TEST(Gross, RefusalsWithTheirReasons) {
  const struct {
    gas_record rec;
    gas_limit limit;
    const char* reason;
  } cases[] = {
      {{5, 300, 1.0, 2, 1},
       gas_limit::hs,
       "den 1 kg/m3 with 2 % CO2 and 1 % N2 gives a calorific value of 54.1371 MJ/m3, outside 20 "
       "to 48 MJ/m3"},
      {{5, 300, 1.083, 30, 20},
       gas_limit::hs,
       "den 1.083 kg/m3 with 30 % CO2 and 20 % N2 gives a calorific value of 18.1585 MJ/m3, "
       "outside 20 to 48 MJ/m3"},
      {{5, 300, 0.6625, 0, 20},
       gas_limit::methane,
       "den 0.6625 kg/m3 with 0 % CO2 and 20 % N2 is lighter than methane with them"},
      {{5, 300, 0.663, 30, 0},
       gas_limit::characterisation,
       "den 0.663 kg/m3 with 30 % CO2 and 0 % N2 gives no equivalent hydrocarbon: its "
       "characterisation does not settle; with them it is lighter than methane"},
      {{12, 250.15, 1.083, 0, 20},
       gas_limit::solution,
       "den 1.083 kg/m3 with 0 % CO2 and 20 % N2: no density solves the virial equation at p 12 "
       "MPa and t 250.15 K"},
      // The limits on the inputs have no reason of their own: a front hints.
      {{13, 300, 0.7, 1, 1}, gas_limit::p, ""},
      {{5, 300, 0.7, 1, 1}, gas_limit::none, ""},
  };
  for (const auto& c : cases) {
    const gas_input in = to_fractions(c.rec);
    const gas_evaluation e = evaluate_input(in, gross_method);
    EXPECT_EQ(e.limit, c.limit) << c.reason;
    if (c.limit != gas_limit::none) {
      for (double v :
           {e.results.z, e.results.zc, e.results.k, e.results.r, e.results.u, e.results.w})
        EXPECT_TRUE(isnan(v)) << c.reason;
    }
    EXPECT_EQ(limit_reason(gross_method, in, c.limit), c.reason);
    EXPECT_EQ(limit_reason(gas_method::nx19, in, c.limit), "");
  }
}

// The density solution keeps to the branch of the ideal gas: with three roots
// it finds the smallest; with none it fails, never returning a guess.
TEST(Gross, DensitySolution) {
  using namespace gross;
  const double rt = r_gas * 300;
  const struct {
    double b, c, t, p;
    bool solved;
    double below;  // the solution lies under this density
  } cases[] = {
      {-0.3, 0.02, 300, 0.5 * rt, true, 2.11},  // roots near 0.6, 5 and 12: the first
      {-0.1, 0.005, 300, 5000, true, 5},        // one root, far from the ideal gas
      {0, 0, 300, 1000, true, 1},               // the ideal gas itself
      {-0.5, 0, 300, 2000, false, 0},           // P above the isotherm's maximum RT/2
      {-0.3, 0.02, 300, 2 * rt, false, 0},      // above the first branch, none it continues
      // A rich gas at 254 K: the isotherm's maximum is 5384.6 kPa, and Newton's
      // steps settle on a root beyond it (z 0.24), which is refused.
      {-0.12916603058238174, 0.0054770297471169495, 254, 5600, false, 0},
      {-0.12916603058238174, 0.0054770297471169495, 254, 5300, true, 6.9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.b << " " << c.c << " " << c.p);
    const density_solution s = solve_density(c.b, c.c, c.t, c.p);
    EXPECT_EQ(s.solved, c.solved);
    EXPECT_LE(s.steps, 50);
    if (!c.solved) {
      EXPECT_TRUE(isnan(s.z));
      continue;
    }
    EXPECT_LT(s.d, c.below);
    EXPECT_LT(relative(s.d * (1 + c.b * s.d + c.c * s.d * s.d), c.p / (r_gas * c.t)), 1e-14);
    EXPECT_EQ(s.z, 1 + c.b * s.d + c.c * (s.d * s.d));
  }
}

// A kept analysis gives the bits of a fresh one, and one made for another
// gas is never used for this one.
TEST(Gross, KeptAnalysisGivesTheSameBits) {
  const gas_record recs[] = {
      {5, 300, 0.7, 1, 1},     {6, 280, 0.7, 1, 1},  {0.2, 260, 0.75, 5, 3},
      {0.2, 260, 0.75, 5, 3},  {13, 300, 0.7, 1, 1}, {5, 300, 0.6625, 0, 20},
      {7, 290, 0.6625, 0, 20}, {9, 330, 0.7, 1, 1},  {5, 300, 0.7, 1.0000000000000002, 1},
      {5, 300, 0.7, -0.0, 1},  {5, 300, 0.7, 0, 1},  {4, 310, 1.05, 20, 0},
  };
  gas_evaluator kept(gross_method), nx19;
  EXPECT_EQ(kept.method(), gross_method);
  EXPECT_EQ(nx19.method(), gas_method::nx19);
  gross_analysis previous = analyse_gross(to_fractions(recs[0]));
  for (const gas_record& rec : recs) {
    SCOPED_TRACE(::testing::Message()
                 << rec.p << " " << rec.t << " " << rec.den << " " << rec.co2 << " " << rec.n2);
    const gas_input in = to_fractions(rec);
    const gas_evaluation fresh = evaluate_input(in, gross_method);
    const gas_evaluation k = kept.evaluate(in);
    EXPECT_EQ(k.limit, fresh.limit);
    EXPECT_TRUE(same_bits(k.results, fresh.results));
    // With the analysis of the record before, another gas's for some.
    const gas_evaluation g = evaluate_gross(in, previous);
    EXPECT_EQ(g.limit, fresh.limit);
    EXPECT_TRUE(same_bits(g.results, fresh.results));
    previous = analyse_gross(in);
    const gas_evaluation n = nx19.evaluate(in), plain = evaluate_input(in);
    EXPECT_EQ(n.limit, plain.limit);
    EXPECT_TRUE(same_bits(n.results, plain.results));
  }
}

// NX19 mod stays the default: by name or not, the same bits.
TEST(Method, Nx19IsTheDefault) {
  const gas_record recs[] = {
      {5, 300, 0.7, 1, 1}, {12, 340, 1.0, 0, 0}, {0.1, 293.15, 0.7, 0, 0}, {5, 300, 0.7, 1, 15.5}};
  for (const gas_record& rec : recs) {
    const gas_evaluation a = evaluate(rec), b = evaluate(rec, gas_method::nx19);
    EXPECT_EQ(a.limit, b.limit);
    EXPECT_TRUE(same_bits(a.results, b.results) || a.limit != gas_limit::none);
    EXPECT_TRUE(same_bits(evaluate_input(to_fractions(rec), gas_method::nx19).results,
                          evaluate_input(to_fractions(rec)).results) ||
                a.limit != gas_limit::none);
  }
}

TEST(Method, Names) {
  const struct {
    const char* text;
    std::optional<gas_method> method;
  } cases[] = {
      {"nx19", gas_method::nx19}, {"gross", gas_method::gross}, {"NX19", std::nullopt},
      {"gross ", std::nullopt},   {"", std::nullopt},           {"aga8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(method_named(c.text), c.method) << c.text;
  std::string listed;
  for (const gas_method m : gascalc::methods_in_order) {
    EXPECT_EQ(method_named(method_name(m)), m);
    EXPECT_NE(std::string(gascalc::method_title(m)), "") << method_name(m);
    listed += (listed.empty() ? "" : ", ") + std::string(method_name(m));
  }
  EXPECT_EQ(listed, method_names());
  EXPECT_STRNE(gascalc::method_title(gas_method::nx19), gascalc::method_title(gas_method::gross));
}

}  // namespace
