// The applicability limits, on and just around every bound, in the terms the
// user types: the two gas contents in percent, divided by 100 as the run does.
#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
double below(double v) { return std::nextafter(v, -inf); }
double above(double v) { return std::nextafter(v, inf); }

TEST(Limits, EveryBoundIsInclusive) {
  const struct {
    double p, t, den, co2_percent, n2_percent;
    bool accepted;
  } cases[] = {
      {5, 300, 0.7, 1, 1, true},
      // Standard density 0.66 to 1.05.
      {5, 300, 0.66, 1, 1, true},
      {5, 300, below(0.66), 1, 1, false},
      {5, 300, 1.05, 1, 1, true},
      {5, 300, above(1.05), 1, 1, false},
      // Nitrogen 0 to 15 percent; 15 / 100 is the double 0.15.
      {5, 300, 0.7, 1, 0, true},
      {5, 300, 0.7, 1, -0.0, true},
      {5, 300, 0.7, 1, below(0), true},  // the smallest negative / 100 is -0.0
      {5, 300, 0.7, 1, -1e-300, false},
      {5, 300, 0.7, 1, 15, true},
      {5, 300, 0.7, 1, above(15), false},
      {5, 300, 0.7, 1, below(15), true},
      // Carbon dioxide likewise.
      {5, 300, 0.7, 0, 1, true},
      {5, 300, 0.7, -1e-300, 1, false},
      {5, 300, 0.7, 15, 1, true},
      {5, 300, 0.7, above(15), 1, false},
      {5, 300, 0.7, 15, 15, true},
      // Temperature 250 to 340 K.
      {5, 250, 0.7, 1, 1, true},
      {5, below(250), 0.7, 1, 1, false},
      {5, 340, 0.7, 1, 1, true},
      {5, above(340), 0.7, 1, 1, false},
      // Pressure 0.1 to 12 MPa.
      {0.1, 300, 0.7, 1, 1, true},
      {below(0.1), 300, 0.7, 1, 1, false},
      {12, 300, 0.7, 1, 1, true},
      {above(12), 300, 0.7, 1, 1, false},
      // Every corner at once, and values far out.
      {0.1, 250, 0.66, 0, 0, true},
      {12, 340, 1.05, 15, 15, true},
      {0, 0, 0, 0, 0, false},
      {inf, 300, 0.7, 1, 1, false},
      {5, 300, -inf, 1, 1, false},
      {-5, 300, 0.7, 1, 1, false},
      {5, 300, 0.7, 16, 16, false},
      {13, 200, 2, -1, 20, false},
      // A missing value is inside no limit.
      {std::nan(""), 300, 0.7, 1, 1, false},
      {5, std::nan(""), 0.7, 1, 1, false},
      {5, 300, std::nan(""), 1, 1, false},
      {5, 300, 0.7, std::nan(""), 1, false},
      {5, 300, 0.7, 1, std::nan(""), false},
  };
  for (const auto& c : cases) {
    gascalc::gas_input in{c.p, c.t, c.den, c.co2_percent, c.n2_percent};
    in.xy = in.xy / 100;  // percent to the fractions
    in.xa = in.xa / 100;
    EXPECT_EQ(gascalc::in_method_range(in), c.accepted)
        << "p " << c.p << " t " << c.t << " den " << c.den << " co2% " << c.co2_percent << " n2% "
        << c.n2_percent;
  }
}

// The first limit that fails names the result, in the order of the checks:
// standard density, nitrogen, carbon dioxide, temperature, pressure.
TEST(Limits, FirstFailedLimitFollowsTheOrderOfTheChecks) {
  using gascalc::gas_limit;
  const double nan = std::nan("");
  const struct {
    gascalc::gas_record rec;  // gas contents in percent
    gas_limit failed;
    const char* name;
  } cases[] = {
      {{5, 300, 0.7, 1, 1}, gas_limit::none, ""},
      {{13, 200, 2, 20, 20}, gas_limit::den, "den"},
      {{13, 200, 0.7, 20, 20}, gas_limit::n2, "n2"},
      {{13, 200, 0.7, 20, 1}, gas_limit::co2, "co2"},
      {{13, 200, 0.7, 1, 1}, gas_limit::t, "t"},
      {{13, 300, 0.7, 1, 1}, gas_limit::p, "p"},
      {{nan, nan, nan, nan, nan}, gas_limit::den, "den"},
      {{nan, 300, 0.7, 1, 1}, gas_limit::p, "p"},
      {{5, 300, 0.7, 1, -inf}, gas_limit::n2, "n2"},
      {{5, 300, 0.7, inf, 1}, gas_limit::co2, "co2"},
  };
  for (const auto& c : cases) {
    const gascalc::gas_input in = gascalc::to_fractions(c.rec);
    EXPECT_EQ(gascalc::first_failed_limit(in), c.failed) << "expected " << c.name;
    EXPECT_STREQ(gascalc::limit_name(gascalc::first_failed_limit(in)), c.name);
    EXPECT_EQ(gascalc::in_method_range(in), c.failed == gas_limit::none);
  }
}

}  // namespace

// The limits as hints and the module's help write them: the fractions as
// mole percent, rounded (0.15 * 100 is not 15 in doubles).
TEST(Limits, WrittenForPeople) {
  const struct {
    gascalc::gas_limit limit;
    const char* bounds;
    const char* unit;
  } cases[] = {
      {gascalc::gas_limit::den, "0.66 to 1.05", "kg/m3"},
      {gascalc::gas_limit::n2, "0 to 15", "mole percent"},
      {gascalc::gas_limit::co2, "0 to 15", "mole percent"},
      {gascalc::gas_limit::t, "250 to 340", "K"},
      {gascalc::gas_limit::p, "0.1 to 12", "MPa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gascalc::limit_bounds_text(c.limit), c.bounds) << gascalc::limit_name(c.limit);
    EXPECT_STREQ(gascalc::limit_unit_text(c.limit), c.unit) << gascalc::limit_name(c.limit);
  }
}

namespace {

using gascalc::gas_limit;
using gascalc::gas_method;

// The smallest den whose relative density reaches `g` (den / air's density).
double den_at_least(double g) {
  const double air = gascalc::limits_of(gas_method::gross)[2].per;
  double den = g * air;
  while (den / air < g) den = above(den);
  while (below(den) / air >= g) den = below(den);
  return den;
}

// The gross method's limits on the inputs, on and around every bound, in the
// order it checks them: p (above 0), t, den as G, co2, n2.
TEST(GrossLimits, EveryBoundInItsOrder) {
  const double nan = std::nan("");
  const double g_low = den_at_least(0.55), g_high = below(den_at_least(above(0.90)));
  const struct {
    gascalc::gas_record rec;  // gas contents in percent
    gas_limit failed;
  } cases[] = {
      {{5, 300, 0.7, 1, 1}, gas_limit::none},
      {{12, 300, 0.7, 1, 1}, gas_limit::none},
      {{above(12), 300, 0.7, 1, 1}, gas_limit::p},
      {{1e-300, 300, 0.7, 1, 1}, gas_limit::none},  // above 0: inside
      {{0, 300, 0.7, 1, 1}, gas_limit::p},
      {{-0.0, 300, 0.7, 1, 1}, gas_limit::p},
      {{5, 250.15, 0.7, 1, 1}, gas_limit::none},
      {{5, below(250.15), 0.7, 1, 1}, gas_limit::t},
      {{5, 338.15, 0.7, 1, 1}, gas_limit::none},
      {{5, above(338.15), 0.7, 1, 1}, gas_limit::t},
      {{5, 300, g_low, 1, 1}, gas_limit::none},
      {{5, 300, below(g_low), 1, 1}, gas_limit::den},
      {{5, 300, g_high, 1, 1}, gas_limit::none},
      {{5, 300, above(g_high), 1, 1}, gas_limit::den},
      {{5, 300, 0.66, 1, 1}, gas_limit::den},    // inside NX19 mod's 0.66, below G 0.55
      {{5, 300, 1.084, 1, 1}, gas_limit::none},  // outside NX19 mod's 1.05
      {{5, 300, 0.7, 30, 1}, gas_limit::none},
      {{5, 300, 0.7, above(30), 1}, gas_limit::co2},
      {{5, 300, 0.7, -1e-300, 1}, gas_limit::co2},
      {{5, 300, 0.7, 1, 20}, gas_limit::none},
      {{5, 300, 0.7, 1, above(20)}, gas_limit::n2},
      {{5, 300, 0.7, 1, -1e-300}, gas_limit::n2},
      // The order: p, t, den, co2, n2.
      {{13, 200, 2, 40, 40}, gas_limit::p},
      {{5, 200, 2, 40, 40}, gas_limit::t},
      {{5, 300, 2, 40, 40}, gas_limit::den},
      {{5, 300, 0.7, 40, 40}, gas_limit::co2},
      {{5, 300, 0.7, 1, 40}, gas_limit::n2},
      {{nan, nan, nan, nan, nan}, gas_limit::p},
      {{5, 300, nan, 1, 1}, gas_limit::den},
      {{5, 300, 0.7, 1, nan}, gas_limit::n2},
  };
  for (const auto& c : cases) {
    const gascalc::gas_input in = gascalc::to_fractions(c.rec);
    EXPECT_EQ(gascalc::first_failed_limit(in, gas_method::gross), c.failed)
        << c.rec.p << " " << c.rec.t << " " << c.rec.den << " " << c.rec.co2 << " " << c.rec.n2
        << ": expected " << gascalc::limit_name(c.failed);
    EXPECT_EQ(gascalc::first_failed_limit(in, gas_method::nx19), gascalc::first_failed_limit(in));
    if (c.failed != gas_limit::none) {
      EXPECT_EQ(gascalc::evaluate_input(in, gas_method::gross).limit, c.failed);
    }
  }
}

// The table: each method's rows in the order they are checked, NX19 mod's
// the ones the fronts were given before; a name for every limit.
TEST(GrossLimits, TableByMethod) {
  const struct {
    gas_method method;
    std::vector<gas_limit> order;
  } methods[] = {
      {gas_method::nx19,
       {gas_limit::den, gas_limit::n2, gas_limit::co2, gas_limit::t, gas_limit::p}},
      {gas_method::gross,
       {gas_limit::p, gas_limit::t, gas_limit::den, gas_limit::co2, gas_limit::n2, gas_limit::hs,
        gas_limit::methane}},
  };
  size_t rows = 0;
  for (const auto& m : methods) {
    const auto limits = gascalc::limits_of(m.method);
    ASSERT_EQ(limits.size(), m.order.size());
    rows += limits.size();
    for (size_t i = 0; i < limits.size(); ++i) {
      EXPECT_EQ(limits[i].method, m.method);
      EXPECT_EQ(limits[i].limit, m.order[i]);
      const bool derived =
          limits[i].limit == gas_limit::hs || limits[i].limit == gas_limit::methane;
      EXPECT_EQ(limits[i].value == nullptr, derived) << gascalc::limit_name(limits[i].limit);
    }
  }
  EXPECT_EQ(rows, gascalc::limits_table.size());
  EXPECT_EQ(gascalc::method_limits.data(), gascalc::limits_of(gas_method::nx19).data());
  EXPECT_EQ(gascalc::method_limits.size(), gascalc::limits_of(gas_method::nx19).size());
  std::set<std::string> names;
  for (int i = 0; i < gascalc::gas_limit_count; ++i)
    names.insert(gascalc::limit_name(static_cast<gas_limit>(i)));
  EXPECT_EQ(names.size(), static_cast<size_t>(gascalc::gas_limit_count));
  EXPECT_EQ(names.count(""), 1u);  // none's
}

// The gross method's limits as a user gives the inputs: den in kg/m3 from G
// and air's density, the fractions in percent, p above 0.
TEST(GrossLimits, WrittenForPeople) {
  const struct {
    gas_method method;
    gas_limit limit;
    const char* bounds;
    const char* unit;
  } cases[] = {
      {gas_method::gross, gas_limit::p, "over 0 to 12", "MPa"},
      {gas_method::gross, gas_limit::t, "250.15 to 338.15", "K"},
      {gas_method::gross, gas_limit::den, "0.662445 to 1.084", "kg/m3"},
      {gas_method::gross, gas_limit::co2, "0 to 30", "mole percent"},
      {gas_method::gross, gas_limit::n2, "0 to 20", "mole percent"},
      {gas_method::gross, gas_limit::hs, "20 to 48", "MJ/m3"},
      {gas_method::gross, gas_limit::methane, "at least 15.7", "g/mol"},
      {gas_method::gross, gas_limit::characterisation, "", ""},
      {gas_method::gross, gas_limit::solution, "", ""},
      {gas_method::nx19, gas_limit::hs, "", ""},
      {gas_method::nx19, gas_limit::den, "0.66 to 1.05", "kg/m3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << gascalc::method_name(c.method) << " " << gascalc::limit_name(c.limit));
    EXPECT_EQ(gascalc::limit_bounds_text(c.method, c.limit), c.bounds);
    EXPECT_STREQ(gascalc::limit_unit_text(c.method, c.limit), c.unit);
  }
}

}  // namespace
