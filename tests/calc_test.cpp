// The calculation against values worked out independently from the same
// formulas and the same C library pow and exp: every expected double is exact,
// so a change in the last bit of any result fails.
#include <gascalc/gas.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "bits.h"
#include "calc/correction.h"

using namespace gascalc;
using gascalc_test::bits;

namespace {

double below(double x) { return nextafter(x, -INFINITY); }
double above(double x) { return nextafter(x, INFINITY); }

// Bit-exact equality (infinities included), reported in hexadecimal.
::testing::AssertionResult same_bits(const char* got_expr, const char*, double got, double want) {
  if (got == want && signbit(got) == signbit(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << got_expr << " is " << bits(got) << ", expected " << bits(want);
}

struct region_case {
  double pa, dta;
  int region;
};

TEST(Correction, RegionOnAndAroundEveryBound) {
  const region_case cases[] = {
      {1.0, 0.0, 1},         // dta 0 belongs to region 1
      {1.0, below(0.0), 2},  // just below 0: region 2
      {1.5, below(0.0), 3},  // and region 3 above pa 1.3
      {1.0, below(0.3), 1},
      {1.0, 0.3, 0},    // dta 0.3: none
      {1.0, -0.25, 2},  // lower bound of region 2 inclusive
      {1.0, below(-0.25), 0},
      {1.3, -0.1, 3},         // pa 1.3 belongs to region 3
      {below(1.3), -0.1, 2},  // no gap below it
      {1.3, 0.1, 1},
      {1.3, -0.21, 3},  // lower bound of region 3 inclusive
      {1.3, below(-0.21), 0},
      {below(1.3), below(-0.21), 2},  // region 2 reaches down to -0.25
      {below(1.3), below(-0.25), 0},
      {1.5, -0.23, 0},
      {below(2.0), 0.1, 1},
      {2.0, 0.1, 0},  // pa 2: none
      {below(2.0), -0.1, 3},
      {2.0, -0.1, 0},
      {0.0, 0.1, 1},  // pa 0 inclusive
      {0.0, -0.1, 2},
      {below(0.0), 0.1, 0},
      {below(0.0), -0.1, 0},
      {above(0.0), below(0.3), 1},
      {NAN, 0.1, 0},
      {1.0, NAN, 0},
  };
  for (const region_case& c : cases) {
    EXPECT_EQ(correction_region(c.pa, c.dta), c.region)
        << "pa " << bits(c.pa) << " dta " << bits(c.dta);
  }
}

// One input as typed (percent for the two gases) and what the report holds.
struct report_case {
  double p, t, den, co2, n2;
  int region;
  double f, z, zc, r, u, w;
};

const report_case report_cases[] = {
    {5.0, 300.0, 0.7, 1.0, 1.0, 1, 0x1.f7f008f0ce09ap-12, 0x1.d45820d55abe7p-1, 0x1.fefa842cf947p-1,
     0x1.269c2c7fa04dep+5, 0x1.92f6be24824bdp-17, 0x1.56583c5eec79fp+0},  // typical run
    {0.1, 293.15, 0.7, 0.0, 0.0, 2, 0x1.2e84b4fd34d2bp-22, 0x1.fef7b7c9a032p-1,
     0x1.feec3790d9e53p-1, 0x1.61aea4a2aa66dp-1, 0x1.6d36891c5b84fp-17,
     0x1.4bcbcf06e6ec3p+0},  // low pressure, uncorrected viscosity
    {12.0, 340.0, 1.0, 0.0, 0.0, 3, 0x1.0b155616945e2p-8, 0x1.7a87d0a17553ep-1,
     0x1.fda023a16fd1dp-1, 0x1.12f38d0608da3p+7, 0x1.2935b84fe4564p-16,
     0x1.6fe3d60d17358p+0},  // region 3
    {7.5, 280.0, 0.75, 2.0, 3.0, 2, 0x1.b16d5458e03c5p-10, 0x1.a66f21f493808p-1,
     0x1.fee429ab2b2ebp-1, 0x1.192b3c5d4c9b5p+6, 0x1.ab23a93fdd489p-17, 0x1.6acccfc4a96e7p+0},
    {0.5, 300.0, 0.7, 1.0, 1.0, 1, 0x1.1af7027dfddcp-17, 0x1.fb6d61f837836p-1, 0x1.fefa842cf947p-1,
     0x1.b311ddf84c17cp+1, 0x1.78c375b6634bp-17,
     0x1.4bad98f0f8a75p+0},  // p exactly 0.5: corrected viscosity
    {0.49999999999999994, 300.0, 0.7, 1.0, 1.0, 1, 0x1.1af7027dfddbdp-17, 0x1.fb6d61f837834p-1,
     0x1.fefa842cf947p-1, 0x1.b311ddf84c17bp+1, 0x1.787fb5a096b27p-17,
     0x1.4bad98f0f8a75p+0},  // p just below 0.5: uncorrected
    {3.0, 260.0, 1.0, 0.0, 0.0, 0, 0x0p+0, 0x1.96940fed99782p-1, 0x1.fda023a16fd1dp-1,
     0x1.4ebf8266d26f2p+5, 0x1.644c4f919502p-17, 0x1.43d1c8f08ba9cp+0},  // no region: f is 0
    {10.0, 340.0, 0.66, 15.0, 15.0, 0, 0x0p+0, 0x1.f4965fad651eap-1, 0x1.ffaf2f0e7d7c8p-1,
     0x1.cb405b3d50e7fp+5, 0x1.15715c5a3e16ap-16,
     0x1.77cc0dff1cc8ep+0},  // no region (dta above 0.3)
    {5.0, 250.4932125, 1.05, 0.0, 0.0, 0, 0x0p+0, 0x1.3bfd134d3104ap-2, 0x1.fd5c32c1ce6p-1,
     0x1.86f9e129178aap+7, INFINITY, 0x1.4d56428ccf28cp+0},  // t equal to tk: infinite viscosity
    // Inputs where a last bit moves when one of the named operations is done
    // otherwise: a power as repeated multiplication or sqrt, another grouping.
    {4.62, 256.58, 0.9588, 11.6, 8.87, 2, 0x1.abb4a4eb5502dp-9, 0x1.9bc436d216be4p-1,
     0x1.fe92bea7e9f14p-1, 0x1.ef785ed2d7619p+5, 0x1.7acaa270fad42p-17,
     0x1.5345e3ad2b1bap+0},  // b1^3, z denominator order, b0 grouping, pk order, cm
                             // grouping, r0 grouping
    {11.3, 271.82, 0.884, 6.37, 3.58, 3, 0x1.5e2ce710912dp-9, 0x1.427af3bb06578p-1,
     0x1.fe87a0e974415p-1, 0x1.50a4caaf575a3p+7, 0x1.1df3168141f93p-16,
     0x1.973a547c73addp+0},  // two dta^2 in region 3, region 3 product order
    {7.15, 295.92, 0.9606, 3.67, 6.66, 2, 0x1.f8d3af005fffcp-10, 0x1.8e725603e37b4p-1,
     0x1.fe39adc1c3951p-1, 0x1.57f408ae6de19p+6, 0x1.bc76c6e4c21e6p-17,
     0x1.59e371fd00afp+0},  // dta^4, the square in z, ZC order
    {1.94, 264.94, 1.032, 11.52, 5.62, 0, 0x0p+0, 0x1.d178a2f26a418p-1, 0x1.fe234e5b1c614p-1,
     0x1.7f5f93b6b02b4p+4, 0x1.517e3099ede1bp-17, 0x1.418a9078e9be2p+0},  // r0^2 in b0 and in b1
    {1.72, 332.36, 0.9189, 1.52, 12.49, 1, 0x1.a34c56da0e17bp-14, 0x1.f10c8cdd356bcp-1,
     0x1.fe8af8886a5c8p-1, 0x1.c436d563a0dd2p+3, 0x1.9b1a0b5a8d908p-17,
     0x1.43dd45e4f7a56p+0},  // ta^2 in r1 and in r0
    {10.33, 285.61, 0.7317, 12.04, 13.98, 1, 0x1.5b9276cdf1f03p-10, 0x1.ca1bec70d2578p-1,
     0x1.ff75a70e5b5c1p-1, 0x1.55edc5030175ep+6, 0x1.f232e3a96abeep-17,
     0x1.8d70e7e7f8c94p+0},  // both dta^0.5 in region 1
    {6.92, 325.52, 0.8328, 9.45, 9.45, 1, 0x1.1807c4ebc52cbp-10, 0x1.d6fae1541c285p-1,
     0x1.fefe80af0342bp-1, 0x1.bc936b18145cep+5, 0x1.d24212f1ad016p-17,
     0x1.598c190c29f61p+0},  // the square in region 1
    {7.2, 259.59, 1.0421, 2.35, 6.06, 0, 0x0p+0, 0x1.bc4973cba4c31p-2, 0x1.fdc42cde6c23p-1,
     0x1.7fca805ef107dp+7, 0x1.24e8b7ae2ffbcp-16, 0x1.615c77fbe3e3dp+0},  // the square root in b2
    {1.05, 308.36, 0.6773, 13.03, 6.6, 1, 0x1.69cc930668df1p-14, 0x1.faefe916491ccp-1,
     0x1.ff753be6ec6e6p-1, 0x1.aed868bafb0d8p+2, 0x1.acecde4008b81p-17,
     0x1.4f3b502185b04p+0},  // t^0.5
    {8.31, 296.67, 0.7218, 11.1, 1.75, 1, 0x1.f439d9561cd3ap-11, 0x1.c556a7693b88dp-1,
     0x1.ff2e47e3847ep-1, 0x1.07d54da974f86p+6, 0x1.c733b8720eff7p-17,
     0x1.6d299839d46dap+0},  // pp^2
    {4.67, 282.56, 1.0276, 13.2, 13.36, 2, 0x1.1befb4f8296acp-10, 0x1.b5b96d16890a8p-1,
     0x1.fe7fd53bed34ep-1, 0x1.ca7225acf11c4p+5, 0x1.924c61916b9afp-17,
     0x1.4d8533bbd8518p+0},  // b0^2
    {11.72, 302.44, 1.0171, 7.36, 6.08, 3, 0x1.d668acd3d1384p-9, 0x1.57d9741778c6ep-1,
     0x1.fe13657844e0fp-1, 0x1.5250bad3128c4p+7, 0x1.2bd4918f9a1d6p-16,
     0x1.829ac509ebc2ep+0},  // pa^2 in region 3
    {8.31, 292.77, 0.9972, 7.92, 6.37, 2, 0x1.4201474c28525p-9, 0x1.74b7909b32f83p-1,
     0x1.fe32b0fe516d9p-1, 0x1.c06224d2cdfccp+6, 0x1.dfcf0aca68025p-17,
     0x1.627a19ae5ed6fp+0},  // pa^2 in region 2
    {9.23, 260.8, 0.8091, 6.47, 7.69, 3, 0x1.5af9066b27e07p-9, 0x1.772f70c1271fcp-1,
     0x1.fef1f75c48643p-1, 0x1.c34ade1582501p+6, 0x1.d7f657329c906p-17,
     0x1.85eba396de0dfp+0},  // dta^2 in region 3
};

TEST(Report, ExactValues) {
  for (const report_case& c : report_cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.p << " " << c.t << " " << c.den << " " << c.co2 << " " << c.n2);
    const gas_input in{c.p, c.t, c.den, c.co2 / 100, c.n2 / 100};
    const z_terms zt = compute_z(in);
    EXPECT_EQ(correction_region(zt.pa, zt.dta), c.region);
    EXPECT_PRED_FORMAT2(same_bits, zt.f, c.f);
    EXPECT_PRED_FORMAT2(same_bits, zt.z, c.z);
    const double zc = compute_zc(in);
    EXPECT_PRED_FORMAT2(same_bits, zc, c.zc);
    EXPECT_PRED_FORMAT2(same_bits, compute_r(in, zt.z / zc), c.r);
    EXPECT_PRED_FORMAT2(same_bits, compute_viscosity(in, zt), c.u);
    EXPECT_PRED_FORMAT2(same_bits, compute_w(in), c.w);
  }
}

// The documented examples in plain terms, a check on the exact values above.
TEST(Report, ExamplesArePlausible) {
  const gas_input typical{5, 300, 0.7, 0.01, 0.01};
  const z_terms zt = compute_z(typical);
  EXPECT_GT(zt.z, 0.9);
  EXPECT_LT(zt.z, 0.95);
  EXPECT_GT(compute_viscosity(typical, zt), 5e-6);
  EXPECT_LT(compute_viscosity(typical, zt), 2e-5);
  EXPECT_GT(compute_w(typical), 1.3);
  EXPECT_LT(compute_w(typical), 1.35);

  const gas_input low{0.1, 293.15, 0.7, 0, 0};
  const z_terms zl = compute_z(low);
  EXPECT_GT(zl.z, 0.99);
  EXPECT_LT(zl.z, 1.0);
  const double r = zl.z / compute_zc(low);
  EXPECT_NEAR(r, 1.0, 1e-3);
  EXPECT_NEAR(compute_r(low, r), 0.7, 0.7 * 0.02);
}

// Where no region applies f is 0, and everything stays finite, also at the
// corners of the accepted box that lie outside every region; only the
// viscosity below tk, where the correction turns it negative, is a NaN.
TEST(Report, NoRegionStaysFinite) {
  const gas_input corners[] = {{0.1, 250, 1.05, 0, 0},
                               {12, 250, 1.05, 0, 0},
                               {0.1, 340, 0.66, 0.15, 0.15},
                               {12, 340, 0.66, 0.15, 0.15}};
  for (const gas_input& in : corners) {
    const z_terms zt = compute_z(in);
    EXPECT_EQ(correction_region(zt.pa, zt.dta), 0);
    EXPECT_EQ(zt.f, 0.0);
    const double zc = compute_zc(in);
    for (double v : {zt.z, zc, zt.z / zc, compute_r(in, zt.z / zc), compute_w(in)}) {
      EXPECT_TRUE(isfinite(v)) << bits(v);
    }
    const double u = compute_viscosity(in, zt);
    EXPECT_TRUE(in.p >= 0.5 && in.t < zt.tk ? isnan(u) : isfinite(u)) << bits(u);
  }
}

// t equal to tk exactly: the pressure correction divides by zero.
TEST(Report, TemperatureAtPseudoCriticalGivesInfiniteViscosity) {
  gas_input in{5, 300, 1.05, 0, 0};
  in.t = compute_z(in).tk;  // tk does not depend on t
  const z_terms zt = compute_z(in);
  ASSERT_EQ(in.t, zt.tk);
  EXPECT_EQ(compute_viscosity(in, zt), INFINITY);
  EXPECT_TRUE(isfinite(zt.z));
}

// Just below tk the pressure correction turns the viscosity negative or zero;
// that is reported as a NaN, while every positive value stays as computed.
TEST(Report, ViscosityThatIsNotPositiveIsNaN) {
  const struct {
    double p, t, den;
    bool nan;
  } cases[] = {
      {5, 250, 1.05, true},      // cm far below zero
      {12, 250.49, 1.05, true},  // a few hundredths of a kelvin below tk
      {2, 250, 1.05, true},      // cm about -2
      {1, 250, 1.05, false},     // below tk, but cm still positive
      {0.4, 250, 1.05, false},   // below 0.5 MPa the uncorrected value, positive
      {5, 251, 1.05, false},     // just above tk: large but positive
  };
  for (const auto& c : cases) {
    const gas_input in{c.p, c.t, c.den, 0, 0};
    const z_terms zt = compute_z(in);
    const double u = compute_viscosity(in, zt);
    if (c.nan) {
      EXPECT_TRUE(isnan(u)) << c.p << " " << c.t << ": " << bits(u);
      EXPECT_FALSE(signbit(u)) << "a NaN without sign prints as NAN";
    } else {
      EXPECT_GT(u, 0) << c.p << " " << c.t;
    }
  }
}

// The per-record evaluation is the report's calculation value for value, and
// all NaN outside the limits.
TEST(Evaluate, EqualsTheReportBitForBit) {
  for (const report_case& c : report_cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.p << " " << c.t << " " << c.den << " " << c.co2 << " " << c.n2);
    const gas_evaluation e = evaluate({c.p, c.t, c.den, c.co2, c.n2});
    EXPECT_EQ(e.limit, gas_limit::none);
    const gas_input in{c.p, c.t, c.den, c.co2 / 100, c.n2 / 100};
    EXPECT_PRED_FORMAT2(same_bits, e.results.z, c.z);
    EXPECT_PRED_FORMAT2(same_bits, e.results.zc, c.zc);
    EXPECT_PRED_FORMAT2(same_bits, e.results.k, c.z / c.zc);
    EXPECT_PRED_FORMAT2(same_bits, e.results.r, c.r);
    EXPECT_PRED_FORMAT2(same_bits, e.results.u, c.u);
    EXPECT_PRED_FORMAT2(same_bits, e.results.w, c.w);
    EXPECT_PRED_FORMAT2(same_bits, e.results.w, compute_w(in));
  }
  const gas_evaluation out = evaluate({5, 300, 0.7, 1, 15.5});
  EXPECT_EQ(out.limit, gas_limit::n2);
  for (double v : {out.results.z, out.results.zc, out.results.k, out.results.r, out.results.u,
                   out.results.w}) {
    EXPECT_TRUE(isnan(v));
  }
}

}  // namespace
