// The applicability limits, on and just around every bound, in the terms the
// user types: the two gas contents in percent, divided by 100 as the run does.
#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
